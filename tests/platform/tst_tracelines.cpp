/*
 * Tests the trace macro. A line whose text carries an ERROR tag is written as a warning; any other
 * line is written as debug output. Both go to the category passed, with the streamed parts joined
 * exactly as written. LineKinds installs a message handler for as long as it exists and records
 * each line as its kind, category and text. TraceRecorder turns debug lines on for its lifetime,
 * while filter rules can still switch a category off wholly. cleanup clears the rules after every
 * slot, so one slot's rules do not reach the next.
 */
#include "platform/PlatformTrace.h"
#include "platform/TraceLine.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

namespace {
// A category as the program declares its own.
Q_LOGGING_CATEGORY(lcProbe, "tarnwick.probe", QtInfoMsg)

// The lines written while it exists, each with its kind.
class LineKinds
{
public:
    LineKinds()
    {
        // The handler is a plain function, so it reaches this instance through the static pointer.
        // A second LineKinds would take the pointer over, and the first one's destructor would
        // then clear it.
        current = this;
        // The handler in place before is kept so the destructor can put it back.
        previous = qInstallMessageHandler(&LineKinds::record);
    }
    ~LineKinds()
    {
        // Putting the previous handler back before clearing current means no message can reach
        // record after this object is gone.
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Info, critical and fatal messages all become "other"; the expected lines use only
        // "debug" and "warning".
        const char* kind = type == QtDebugMsg ? "debug" : type == QtWarningMsg ? "warning" : "other";
        {
            // The mutex guards recorded, because a message can come from any thread while lines()
            // copies the list.
            QMutexLocker lock(&current->mutex);
            // Each entry is the kind, the category name and the message, separated by single
            // spaces. Example: "warning tarnwick.probe ERROR/PROBE: failed, code 7".
            current->recorded.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), QLatin1String(context.category), message));
        }
    }
    static inline LineKinds* current = nullptr;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList recorded;
};

// Counts the calls to counted(), so a test can tell whether the values streamed into a trace line
// were evaluated at all.
int evaluated = 0;
int counted()
{
    return ++evaluated;
}
} // namespace

// A trace line's level follows its text: error lines are warnings, the rest
// debug output, which the program's categories keep off unless asked for.
class TraceLinesTest : public QObject
{
    Q_OBJECT

private slots:
    // An empty rule set returns every category to its declared default, QtInfoMsg for lcProbe,
    // with debug off.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void errorTextsAreKnownByTheirTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::newRow("ERROR/") << "ERROR/SERIAL: Port not open" << true;
        QTest::newRow("without colon") << "ERROR/LOG Unable to move log to backup" << true;
        QTest::newRow("marked") << "[ * ] ERROR/HELP: index.qhc not found" << true;
        QTest::newRow("second part") << "METER/ERROR: After Directory Download properties has no data storage type." << true;
        QTest::newRow("plain") << "ERROR: Properties not saved properly" << true;
        QTest::newRow("status") << "STATUS/SERIAL: sendData 3a47" << false;
        // These rows expect ERROR to count only in the leading tag or its marked form. An ERROR
        // inside the message after the tag, or no tag at all, is not an error.
        QTest::newRow("error after the tag") << "STATUS/SERIAL: SD_ERROR_BAD_FILE" << false;
        QTest::newRow("untagged") << "MAIN: Main is done!" << false;
        QTest::newRow("empty") << "" << false;
    }
    void errorTextsAreKnownByTheirTag()
    {
        QFETCH(QString, text);
        QFETCH(bool, error);
        // Every text is checked as a C string, as a QString and as a QLatin1String. All three
        // forms must agree.
        const QByteArray latin = text.toLatin1();
        QCOMPARE(TraceLine::namesError(latin.constData()), error);
        QCOMPARE(TraceLine::namesError(text), error);
        QCOMPARE(TraceLine::namesError(QLatin1String(latin)), error);
    }

    // By default only the error lines go out; rules turn the rest on or all off.
    void levelsFollowTheRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("written");
        const QString error = QStringLiteral("warning tarnwick.probe ERROR/PROBE: failed, code 7");
        const QString status = QStringLiteral("debug tarnwick.probe STATUS/PROBE: done, code 7");
        // With no rules, lcProbe keeps its QtInfoMsg threshold, so the debug STATUS line is
        // dropped and only the warning remains.
        QTest::newRow("default") << QString() << QStringList { error };
        QTest::newRow("debug on") << "tarnwick.*.debug=true" << QStringList { error, status };
        QTest::newRow("all on") << "tarnwick.probe=true" << QStringList { error, status };
        // Switching warnings off removes the ERROR line too, because error lines are written as
        // warnings.
        QTest::newRow("warnings off") << "tarnwick.*.warning=false" << QStringList {};
        QTest::newRow("all off") << "tarnwick.*=false" << QStringList {};
    }
    void levelsFollowTheRules()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, written);
        QLoggingCategory::setFilterRules(rules);
        LineKinds lines;
        // One line streams a C string and the other a QStringLiteral, so both kinds of text are
        // tagged by their content.
        TARNWICK_TRACE(lcProbe) << "ERROR/PROBE: failed, code " << 7;
        TARNWICK_TRACE(lcProbe) << QStringLiteral("STATUS/PROBE: done, code ") << 7;
        QCOMPARE(lines.lines(), written);
    }

    // The texts follow each other as written, without added blanks or quotes.
    void textsAreWrittenAsTheyStand()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.probe.debug=true"));
        LineKinds lines;
        const char* const failure = "ERROR/PROBE: Unable to open file = ";
        // A C string, a QString, an int, a char and a double are joined with no separator and no
        // quotes. The result reads "= a b.txt, size 12 1.5".
        TARNWICK_TRACE(lcProbe) << failure << QStringLiteral("a b.txt") << ", size " << 12 << ' ' << 1.5;
        // The list is written as "(x, y)", and the QByteArray is appended as it stands, keeping
        // its leading blank.
        TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: list = " << QStringList { "x", "y" } << QByteArray(" raw");
        // The macro as the whole body of an if and of an else must bind like a single statement.
        // Only "after an if" is expected, and "never" must not appear.
        if (lines.lines().isEmpty())
            TARNWICK_TRACE(lcProbe) << "never";
        else
            TARNWICK_TRACE(lcProbe) << "ERROR/PROBE: after an if";
        QCOMPARE(lines.lines(),
                 QStringList({ "warning tarnwick.probe ERROR/PROBE: Unable to open file = a b.txt, size 12 1.5",
                               "debug tarnwick.probe STATUS/PROBE: list = (x, y) raw",
                               "warning tarnwick.probe ERROR/PROBE: after an if" }));
    }

    // A category that writes nothing does not format the values of its lines.
    void aSilentCategoryEvaluatesNothing()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.probe=false"));
        evaluated = 0;
        // lcProbe is wholly off here, so neither counted() call may run, and evaluated must stay
        // 0.
        TARNWICK_TRACE(lcProbe) << "ERROR/PROBE: " << counted();
        TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: " << counted();
        QCOMPARE(evaluated, 0);
    }

    void programCategoriesWriteWarningsOnly()
    {
        // lcLogFile is one of the program's own categories. Under default rules it writes warnings
        // and critical lines, but no debug lines.
        QVERIFY(!lcLogFile().isDebugEnabled());
        QVERIFY(lcLogFile().isWarningEnabled());
        QVERIFY(lcLogFile().isCriticalEnabled());
    }

    // Tests read the debug lines with a recorder: they are on while it
    // exists, except where a rule turned a category off wholly.
    void recorderTurnsDebugLinesOn()
    {
        // Before any recorder exists, debug is off for lcProbe.
        QVERIFY(!lcProbe().isDebugEnabled());
        {
            TraceRecorder trace;
            QVERIFY(lcProbe().isDebugEnabled());
            TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: recorded";
            {
                // Lines written while both recorders exist reach each of them. The outer list
                // below also holds "nested".
                TraceRecorder inner;
                TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: nested";
                QCOMPARE(inner.lines(), QStringList { "STATUS/PROBE: nested" });
            }
            // Destroying the inner recorder leaves debug on, because the outer recorder still
            // exists.
            QVERIFY(lcProbe().isDebugEnabled());
            // A rule that turns the whole category off wins over the recorder, so "silenced" is
            // never recorded.
            QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
            QVERIFY(!lcProbe().isDebugEnabled());
            TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: silenced";
            // The later rule line overrides the wildcard, so lcProbe writes again while the
            // recorder exists.
            QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.probe=true"));
            TARNWICK_TRACE(lcProbe) << "STATUS/PROBE: turned on again";
            // The rules are cleared before the recorder goes, so the checks after it start from
            // the defaults.
            QLoggingCategory::setFilterRules(QString());
            QCOMPARE(trace.lines(),
                     QStringList({ "STATUS/PROBE: recorded", "STATUS/PROBE: nested", "STATUS/PROBE: turned on again" }));
        }
        QVERIFY(!lcProbe().isDebugEnabled());
        QVERIFY(lcProbe().isWarningEnabled());
        // A category first used while a recorder exists gets the same.
        QLoggingCategory late("tarnwick.probe.late", QtInfoMsg);
        QVERIFY(!late.isDebugEnabled());
        {
            TraceRecorder trace;
            QLoggingCategory later("tarnwick.probe.later", QtInfoMsg);
            QVERIFY(later.isDebugEnabled());
            QVERIFY(late.isDebugEnabled());
        }
        QVERIFY(!late.isDebugEnabled());
    }
};

TARNWICK_TEST_MAIN(TraceLinesTest)
#include "tst_tracelines.moc"
