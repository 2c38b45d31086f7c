/*
 * Scans every .cpp, .h, .ui and .qss file under the listed source folders for :/GUI/icons/...png
 * paths, then checks that each one exists in the compiled resources and loads as a non-null
 * pixmap.
 */
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

// Every ":/GUI/icons/..." picture that the code, the forms or the style sheets
// name resolves to a picture in the compiled resources.
class IconsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyNamedIconResolves()
    {
        // The name ends at the first character outside letters, digits and _.()-, so a closing
        // quote or bracket is not captured.
        const QRegularExpression named(QStringLiteral(":/GUI/icons/[A-Za-z0-9_.()-]+\\.png"));
        QSet<QString> icons;
        for (const char* folder : { "platform", "protocol", "data", "link", "ui", "control", "app" }) {
            QDirIterator it(QStringLiteral(TARNWICK_SOURCE_DIR "/") + QLatin1String(folder),
                            { QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                              QStringLiteral("*.qss") },
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                auto matches = named.globalMatch(QString::fromUtf8(file.readAll()));
                while (matches.hasNext())
                    icons.insert(matches.next().captured());
            }
        }
        // Guards against a scan that found nothing, such as a wrong source folder or pattern,
        // which would otherwise pass with an empty set.
        QVERIFY(icons.contains(QStringLiteral(":/GUI/icons/close.png")));
        for (const QString& icon : qAsConst(icons)) {
            QVERIFY2(QFile::exists(icon), qPrintable(icon));
            // Existence is not enough: a file that is not a readable picture gives a null pixmap.
            QVERIFY2(!QPixmap(icon).isNull(), qPrintable(icon));
        }
    }
};

TARNWICK_TEST_MAIN(IconsTest)
#include "tst_icons.moc"
