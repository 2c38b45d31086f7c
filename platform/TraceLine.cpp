/*
 * Decides a trace line's level from its first value and builds a QDebug stream only when the
 * category enables that level; finish ends the line.
 */
#include "platform/TraceLine.h"

namespace {
const char* const errorWord = "ERROR";
} // namespace

bool TraceLine::namesError(const char* text)
{
    return text && namesError(QLatin1String(text));
}

bool TraceLine::namesError(QLatin1String text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    // Only the tag before the first colon counts: "METER/ERROR: x" is an error line, while
    // "STATUS/SERIAL: ERROR" is not.
    return (colon < 0 ? text : text.left(colon)).contains(QLatin1String(errorWord));
}

bool TraceLine::namesError(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return (colon < 0 ? text : text.left(colon)).contains(QLatin1String(errorWord));
}

void TraceLine::start(bool error)
{
    started = true;
    // With the level disabled, no stream exists, so operator<< formats nothing.
    if (error ? !category.isWarningEnabled() : !category.isDebugEnabled())
        return;
    QMessageLogger logger(file, line, function, category.categoryName());
    stream.emplace(error ? logger.warning() : logger.debug());
    stream->noquote().nospace();
}

void TraceLine::finish()
{
    // A line without any text is debug output, as an empty one always was.
    if (!started)
        start(false);
    // done ends the macro's for loop; resetting the stream destroys the QDebug, which writes the
    // message.
    done = true;
    stream.reset();
}
