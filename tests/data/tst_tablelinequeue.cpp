/*
 * Drives TableLineQueue from one data table. Texts are pushed as newline-joined lines, and the
 * queue's bound caps how many lines it holds. Takes ask for up to a count of lines and get them
 * back joined by newlines, with the number of lines taken through an out parameter. The test
 * tracks the expected size after every push and every take.
 */
#include "data/TableLineQueue.h"
#include "support/TestMain.h"

#include <QtTest>

class TableLineQueueTest : public QObject
{
    Q_OBJECT
private slots:
    // Lines go out oldest first in slices of any size, across the texts they
    // came in; beyond the bound the oldest go unseen.
    void pushesAndTakes_data()
    {
        QTest::addColumn<int>("bound");
        QTest::addColumn<QStringList>("pushes");
        QTest::addColumn<QList<int>>("takes");
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("single lines") << 10 << QStringList { "a", "b", "c" } << QList<int> { 2, 5 }
                                      << QStringList { "a\nb", "c" };
        QTest::newRow("a batch in slices") << 10 << QStringList { "a\nb\nc\nd" } << QList<int> { 3, 3 }
                                           << QStringList { "a\nb\nc", "d" };
        QTest::newRow("a slice across batches") << 10 << QStringList { "a\nb", "c\nd" } << QList<int> { 3, 1 }
                                                << QStringList { "a\nb\nc", "d" };
        QTest::newRow("whole batches beyond the bound") << 3 << QStringList { "a\nb", "c\nd\ne" } << QList<int> { 5 }
                                                        << QStringList { "c\nd\ne" };
        // With bound 3, only c, d and e of the five lines are kept, so a take of 1 gives "c" and
        // the next take gives the rest.
        QTest::newRow("part of a batch beyond the bound") << 3 << QStringList { "a\nb\nc\nd", "e" } << QList<int> { 1, 5 }
                                                          << QStringList { "c", "d\ne" };
        // An empty push counts as one empty line, so the four lines come out with a leading
        // newline.
        QTest::newRow("empty lines") << 5 << QStringList { "", "a\n\nb" } << QList<int> { 10 }
                                     << QStringList { "\na\n\nb" };
        // An empty queue takes as an empty text with a line count of 0.
        QTest::newRow("nothing") << 5 << QStringList {} << QList<int> { 3 } << QStringList { "" };
    }
    void pushesAndTakes()
    {
        QFETCH(int, bound);
        QFETCH(QStringList, pushes);
        QFETCH(QList<int>, takes);
        QFETCH(QStringList, taken);
        TableLineQueue queue(bound);
        int held = 0;
        for (const QString& text : pushes) {
            queue.push(text);
            // Each text adds one more line than it has newlines, capped at the bound. For example,
            // bound 3 after "a\nb" and "c\nd\ne" gives min(3, 2+3) = 3.
            held = qMin(bound, held + int(text.count(QLatin1Char('\n'))) + 1);
            QCOMPARE(queue.size(), held);
        }
        QStringList got;
        for (int count : takes) {
            int lines = -1;
            const QString text = queue.take(count, &lines);
            // A non-empty take reports one more line than the newlines in its text.
            QCOMPARE(lines, held == 0 ? 0 : int(text.count(QLatin1Char('\n'))) + 1);
            held -= lines;
            QCOMPARE(queue.size(), held);
            got.append(text);
        }
        QCOMPARE(got, taken);
        QVERIFY(queue.isEmpty());
        queue.push(QStringLiteral("x"));
        // clear must also empty a queue that still holds lines.
        queue.clear();
        QVERIFY(queue.isEmpty());
    }
};

TARNWICK_TEST_MAIN(TableLineQueueTest)
#include "tst_tablelinequeue.moc"
