#include "ReadoutEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace {

constexpr int kPlaces = 5;

QJsonValue Decimal(const std::optional<double>& value)
{
    if (!value) return QJsonValue::Null;
    const auto text = DecimalText(*value, kPlaces);
    return text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue::Null;
}

QString StateName(ReadoutView::State state)
{
    switch (state) {
    case ReadoutView::State::Unknown: return QStringLiteral("unknown");
    case ReadoutView::State::Idle: return QStringLiteral("idle");
    case ReadoutView::State::Ok: return QStringLiteral("ok");
    case ReadoutView::State::Busy: return QStringLiteral("busy");
    case ReadoutView::State::Alert: return QStringLiteral("alert");
    }
    return QStringLiteral("unknown");
}

// The driver's lights say how near the reading is to each setpoint (its Ok is
// on it, its Busy within 0.002), by the window's own rule.
QString NearnessName(ReadoutView::State light, bool live)
{
    if (!live) return QStringLiteral("unknown");
    switch (light) {
    case ReadoutView::State::Ok: return QStringLiteral("on");
    case ReadoutView::State::Busy: return QStringLiteral("near");
    case ReadoutView::State::Idle: return QStringLiteral("away");
    default: return QStringLiteral("unknown");
    }
}

} // namespace

std::optional<std::string> DecimalText(double value, int places)
{
    if (!std::isfinite(value)) return std::nullopt;
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, places);
    if (error != std::errc()) return std::nullopt;
    std::string result(text, end);
    // No "-0.00000": the window shows a plain zero.
    if (result.find_first_not_of("-0.") == std::string::npos && result.front() == '-') result.erase(0, 1);
    return result;
}

bool ReadingIsLive(const ReadoutView& view)
{
    return view.serverLinked && view.driverConnected && view.reading.has_value() &&
           view.readingState == ReadoutView::State::Ok && !view.readingStale;
}

std::string ReadoutEventJson(const ReadoutView& view)
{
    const bool live = ReadingIsLive(view);
    QJsonObject event;
    event[QStringLiteral("linked")] = view.serverLinked;
    event[QStringLiteral("connected")] = view.serverLinked && view.driverConnected;
    event[QStringLiteral("live")] = live;
    event[QStringLiteral("reading")] = Decimal(view.reading);
    event[QStringLiteral("relative")] =
        view.relativeState == ReadoutView::State::Alert && live ? QJsonValue::Null : Decimal(view.relative);
    // Only a live reading has steps: the driver sends -1 for none.
    event[QStringLiteral("steps")] = live && view.steps && *view.steps >= 0 && std::isfinite(*view.steps)
                                         ? QJsonValue(static_cast<qint64>(std::llround(*view.steps)))
                                         : QJsonValue::Null;
    QJsonArray setpoints;
    for (const auto& setpoint : view.setpoints) {
        QJsonObject row;
        row[QStringLiteral("value")] = Decimal(setpoint.value);
        row[QStringLiteral("note")] = QString::fromStdString(setpoint.note);
        row[QStringLiteral("nearness")] = NearnessName(setpoint.nearness, live);
        setpoints.append(row);
    }
    event[QStringLiteral("setpoints")] = setpoints;
    if (view.target && view.serverLinked && view.driverConnected && !view.target->stage.empty()) {
        QJsonObject target;
        target[QStringLiteral("steps")] = QString::fromStdString(view.target->steps);
        target[QStringLiteral("target")] = QString::fromStdString(view.target->target);
        target[QStringLiteral("distance")] = QString::fromStdString(view.target->distance);
        target[QStringLiteral("direction")] = QString::fromStdString(view.target->direction);
        target[QStringLiteral("stage")] = QString::fromStdString(view.target->stage);
        target[QStringLiteral("state")] = StateName(view.target->state);
        event[QStringLiteral("target")] = target;
    } else {
        event[QStringLiteral("target")] = QJsonValue::Null;
    }
    return QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString();
}

std::string WithReadingAge(const std::string& json, std::optional<double> ageSeconds)
{
    if (json.size() < 2 || json.back() != '}') return json;
    std::string age = "null";
    if (ageSeconds && std::isfinite(*ageSeconds) && *ageSeconds >= 0)
        age = std::to_string(static_cast<long long>(std::llround(*ageSeconds * 1000)));
    return json.substr(0, json.size() - 1) + ",\"ageMs\":" + age + "}";
}
