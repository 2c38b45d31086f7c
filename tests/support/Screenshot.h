#ifndef TARNWICK_TESTS_SCREENSHOT_H
#define TARNWICK_TESTS_SCREENSHOT_H

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

// Writes what a widget shows to <test program's folder>/screenshots/<name>.png
// (under the build folder), for a person to look at. Empty on failure.
inline QString saveScreenshot(QWidget& widget, const QString& name)
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    if (!folder.mkpath(QStringLiteral(".")))
        return QString();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return widget.grab().save(path, "PNG") ? path : QString();
}

#endif
