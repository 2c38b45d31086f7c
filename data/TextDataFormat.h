#ifndef TARNWICK_DATA_TEXTDATAFORMAT_H
#define TARNWICK_DATA_TEXTDATAFORMAT_H

#include <QChar>
#include <QDateTime>
#include <QString>

// The time texts of delimited data files and of loaded table lines. Pure
// functions; every date and number is written and read in the C locale, so
// a file means the same whatever the user's locale ("Jan".."Dec", '.').
// Absolute times are written and read on the zone's clock (LocalTimeZone),
// so every time written reads back as the same instant, in every year.
namespace TextDataFormat {

// Absolute time of a data line: the sample's local date and time.
constexpr const char absoluteTimeFormat[] = "d MMM yyyy hh:mm:ss.zzz";
// Relative time of a data line: a UTC time of day, so the hours wrap at 24.
constexpr const char relativeTimeFormat[] = "hh:mm:ss.zzz";
// Time column of a loaded line in the table: an elapsed time of day.
constexpr const char tableTimeFormat[] = "h:mm:ss.zzz";
// A first data line whose time text is shorter than this holds relative times.
constexpr int absoluteTimeMinLength = 13;

// Data lines end in CR LF; the column header line in a single LF.
constexpr const char dataLineEnd[] = "\r\n";
constexpr const char headerLineEnd[] = "\n";
constexpr QChar headerMark = QLatin1Char('#');

// The delimiter a writer of lines uses: TAB for a TSV file, ',' for any other.
QChar writeDelimiter(uint fileType);

// Appends msecs as a UTC time of day, "hh:mm:ss.zzz" (negative ones wrap back
// from midnight, as the time of day of a time before the epoch).
void appendRelativeTime(QString& out, qint64 msecs);
// Appends the absolute time text of a data line: the date and time the
// zone's clock shows at msecs since the epoch (a year of four digits or more).
void appendAbsoluteTime(QString& out, qint64 msecs);
QString absoluteTimeText(const QDateTime& time);
// The time column text of a loaded line: the time of day of the instant
// moved by the zone's offset at the epoch, as every elapsed time is shown (a
// stored set's records lie after the epoch moved back by it, a time of day
// read from a file is read with it).
QString tableTimeText(const QDateTime& time);

// The instant a time of day of 00:00:00.000 is read as: the midnight a
// loaded file's times of day count from.
QDateTime timeOfDayOrigin();

// A time text of a data line, tried as an absolute local time on the zone's
// clock (invalid for a time it skips; the earlier instant for one it shows
// twice), as a time of day (1 Jan 1900, the default of a parsed text without
// a date, at the zone's offset at the epoch) and as plain seconds after
// 1970-01-01T00:00:00 UTC. Invalid when none of them reads. The instant in UTC.
QDateTime parseTime(const QString& text);

// '#' lines and empty lines are header lines to every reader.
inline bool isHeaderLine(const QString& line)
{
    return line.isEmpty() || line.startsWith(headerMark);
}

} // namespace TextDataFormat

#endif
