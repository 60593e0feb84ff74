#pragma once

#include <string>
#include <vector>

// The readout page for a phone at the telescope: its files, built into the
// program from page/ (nothing is fetched from elsewhere: observatories are
// often without internet), and the headers they are served with.
struct PageFile {
    std::string path; // as asked for: "/", "/readout.js"
    std::string contentType;
    std::string body;
};

class ReadoutPage {
public:
    ReadoutPage();

    // The file served at that path, or null.
    const PageFile* find(const std::string& path) const;

    // The stream of updates (Server-Sent Events).
    static constexpr const char* kEventsPath = "/readout/events";
    // Everything the page needs comes from the bridge itself, as files (no
    // inline script or style), and it may be framed by nobody.
    static constexpr const char* kContentSecurityPolicy =
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; "
        "manifest-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

private:
    std::vector<PageFile> m_files;
};
