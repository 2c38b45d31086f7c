#ifndef TARNWICK_PLATFORM_TRACELINE_H
#define TARNWICK_PLATFORM_TRACELINE_H

#include <QDebug>
#include <QLatin1String>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <optional>

// One trace line of a category, as TARNWICK_TRACE writes it. A line whose
// first text names an error ("ERROR/SERIAL: ...", "METER/ERROR: ...") goes
// out as a warning, any other as debug output, each only when its category
// lets that level through. The program's categories let warnings through and
// keep debug output off unless QT_LOGGING_RULES or Qt's logging configuration
// file turns it on. The values of a line that does not go out are not
// formatted; the texts of one that does follow each other without added
// blanks or quotes, as they always have.
class TraceLine
{
public:
    TraceLine(const QLoggingCategory& category, const char* file, int line, const char* function)
        : category(category)
        , file(file)
        , line(line)
        , function(function)
    {
    }
    TraceLine(const TraceLine&) = delete;
    TraceLine& operator=(const TraceLine&) = delete;

    // Whether the line may still go out: once, while the category lets
    // either of its levels through.
    bool pending() const { return !done && (category.isDebugEnabled() || category.isWarningEnabled()); }
    // Writes the line, if its level goes out.
    void finish();

    template <typename T>
    TraceLine& operator<<(const T& value)
    {
        if (!started)
            start(namesError(value));
        if (stream)
            *stream << value;
        return *this;
    }

    // Whether a line beginning with this text is an error line: the text's
    // tag, before its first colon, holds "ERROR".
    static bool namesError(const char* text);
    static bool namesError(QLatin1String text);
    static bool namesError(const QString& text) { return namesError(QStringView(text)); }
    static bool namesError(QStringView text);
    template <typename T>
    static bool namesError(const T&)
    {
        return false;
    }

private:
    void start(bool error);

    const QLoggingCategory& category;
    const char* file;
    int line;
    const char* function;
    bool started = false;
    bool done = false;
    std::optional<QDebug> stream;
};

// The trace macro of every layer: TARNWICK_TRACE(lcSerial) << "STATUS/SERIAL: ...".
#define TARNWICK_TRACE(category)                                                                          \
    for (TraceLine tarnwickTraceLine(category(), QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC); \
         tarnwickTraceLine.pending(); tarnwickTraceLine.finish())                                          \
    tarnwickTraceLine

#endif
