#pragma once

#include "MarksAndScale.h"

#include <string>

// The driver's values on disk, safe against a kill or a power cut at any
// moment: each save writes a new file, flushes it to the disk and renames it
// into place, then does the same for a copy beside it. A damaged file is
// never taken for an empty one: the copy stands in for it.
class MarksAndScaleFile {
public:
    explicit MarksAndScaleFile(std::string path);

    enum class Found {
        Nothing,    // no file yet
        Values,     // the file, whole
        Copy,       // the file was damaged: the copy's values
        DamagedOnly // both damaged: defaults; the damaged file is kept aside
    };
    struct Loaded {
        Found found = Found::Nothing;
        MarksAndScale values;
    };
    Loaded load() const;
    // False with the reason when the values could not be stored.
    bool save(const MarksAndScale& values, std::string* error) const;

    const std::string& path() const { return m_path; }
    std::string copyPath() const { return m_path + ".bak"; }
    std::string damagedPath() const { return m_path + ".damaged"; }

private:
    std::string m_path;
};
