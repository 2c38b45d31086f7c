/*
 * Tests the preferences panel: its form as drawn, how loading a record sets the two check boxes
 * without signalling, how clicks write back into the record and emit updateProperties, the delete
 * and format buttons with the format question, and the backup box's response to Return. Modal
 * message boxes are answered by a timer-driven helper that polls for the active modal widget and
 * copies what it showed into a SeenBox owned by the test. The last two tests wire the panel to
 * AppConfig, as the main window does, and check that changes reach the configuration file,
 * including a request made from a worker thread.
 */
#include "app/AppConfig.h"
#include "app/PrefWidget.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {
// What a modal message box showed before it was answered.
struct SeenBox
{
    // Filled only when a box is found; if the answerer runs out of tries, shown stays false and
    // the rest keep their defaults.
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // The answerer's tries end with the test that armed it: a late one would
    // otherwise answer the next test's box and write into a box record gone.
    QObject tries;
};

// Answers the next modal message box with the button; gives up after a second.
void answerNextBox(SeenBox* seen, QMessageBox::StandardButton answer, int triesLeft = 100)
{
    // Each empty poll arms a fresh 10 ms single-shot, so 100 tries wait about a second and 5 about
    // 60 ms. The timer's context is seen->tries, so pending polls are dropped when the SeenBox
    // goes out of scope.
    QTimer::singleShot(10, &seen->tries, [=] {
        // A box opened with exec() runs a nested event loop, which lets this timer fire while the
        // click that opened the box has not yet returned.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (triesLeft > 0)
                answerNextBox(seen, answer, triesLeft - 1);
            return;
        }
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = box->standardButtons();
        // defaultButton() yields the push button; standardButton() maps it back to the enum, or to
        // NoButton when there is no default.
        seen->defaultButton = box->standardButton(box->defaultButton());
        // Clicking closes the box, and its exec() returns this answer to the panel.
        box->button(answer)->click();
    });
}

// The form's place and height; its width, or the width the text needs here
// when that is more. The panel holds it.
QRect drawnOrWider(const QWidget* widget, const QRect& drawn)
{
    // For drawn (10, 30, 131, 17) and a size hint 150 wide, this gives (10, 30, 150, 17) with
    // right() 159. If that reaches the window's maximum width, a null rectangle is returned, which
    // no shown widget's geometry equals, so the text must still fit inside the panel.
    const QRect wider(drawn.topLeft(), QSize(qMax(drawn.width(), widget->sizeHint().width()), drawn.height()));
    return wider.right() < widget->window()->maximumWidth() ? wider : QRect();
}

template<typename T>
T* child(PrefWidget& panel, const char* name)
{
    // Looks a child up by type and object name; null when there is none, which the combined check
    // below catches.
    return panel.findChild<T*>(QLatin1String(name));
}

QByteArray readAll(const QString& path)
{
    // An unopenable file gives an empty array, so the contains() checks fail instead of crashing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
} // namespace

class PrefWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        PrefWidget panel;
        QCOMPARE(panel.objectName(), QString("PrefWidget"));
        QCOMPARE(panel.windowTitle(), QString("Preferences"));
        QCOMPARE(panel.minimumSize(), QSize(80, 155));
        // As drawn, unless a text needs more room in the font here.
        QVERIFY(panel.maximumWidth() >= 244);
        QCOMPARE(panel.maximumHeight(), 155);
        QVERIFY(!panel.parent());
        QCOMPARE(panel.widget()->objectName(), QString("dockWidgetContents"));
        // The contents are fixed at 150 px high inside a panel at most 155 high.
        QCOMPARE(panel.widget()->minimumHeight(), 150);
        QCOMPARE(panel.widget()->maximumHeight(), 150);

        auto* exitBox = child<QCheckBox>(panel, "exitWarningCheckBox");
        auto* absBox = child<QCheckBox>(panel, "absTimeCheckBox");
        auto* backupText = child<QPlainTextEdit>(panel, "backupLocText");
        auto* label = child<QLabel>(panel, "label_2");
        auto* browse = child<QPushButton>(panel, "backupLocButton");
        auto* deleteButton = child<QPushButton>(panel, "pushButton");
        auto* formatButton = child<QPushButton>(panel, "pushButton_2");
        auto* line = child<QFrame>(panel, "line");
        QVERIFY(exitBox && absBox && backupText && label && browse && deleteButton && formatButton && line);

        QCOMPARE(exitBox->text(), QString("Show warning on exit"));
        QCOMPARE(exitBox->geometry(), drawnOrWider(exitBox, QRect(10, 30, 131, 17)));
        QVERIFY(!exitBox->isChecked());
        QCOMPARE(absBox->text(), QString("Show absolute time"));
        QCOMPARE(absBox->geometry(), drawnOrWider(absBox, QRect(10, 10, 131, 17)));
        QVERIFY(!absBox->isChecked());
        QCOMPARE(backupText->toPlainText(), QString("C:\\save_my\\stuff_here"));
        // Its top at y 150 is exactly the contents' height, so the box lies just below the visible
        // area.
        QCOMPARE(backupText->geometry(), QRect(100, 150, 271, 21));
        QVERIFY(!backupText->isReadOnly());
        QCOMPARE(backupText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(backupText->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(label->text(), QString("Backup location:"));
        QCOMPARE(label->geometry(), QRect(10, 150, 81, 16));
        // The label is hidden outright; the box and the Browse button are only out of view.
        QVERIFY(label->isHidden());
        QCOMPARE(browse->text(), QString("Browse"));
        QCOMPARE(browse->geometry(), QRect(380, 150, 75, 23));
        QCOMPARE(deleteButton->text(), QString("Delete All Buffers"));
        QCOMPARE(deleteButton->geometry(), drawnOrWider(deleteButton, QRect(10, 70, 101, 23)));
        QCOMPARE(deleteButton->toolTip(),
                 QString("This will delete all buffers that have been saved to the hard drive.  Data Sets will be "
                         "saved to the hard drive when connecting a meter."));
        QCOMPARE(formatButton->text(), QString("Format Meter Memory"));
        QCOMPARE(formatButton->geometry(), drawnOrWider(formatButton, QRect(10, 100, 121, 23)));
        QCOMPARE(line->geometry(), QRect(0, 50, 241, 16));
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
    }

    void loadPrefShowsTheRecordSilently_data()
    {
        QTest::addColumn<bool>("skipWarning");
        QTest::addColumn<bool>("absoluteTime");
        QTest::newRow("defaults") << false << false;
        QTest::newRow("skip warning") << true << false;
        QTest::newRow("absolute time") << false << true;
        QTest::newRow("both") << true << true;
    }
    void loadPrefShowsTheRecordSilently()
    {
        QFETCH(bool, skipWarning);
        QFETCH(bool, absoluteTime);
        PrefWidget panel;
        AppProperties record;
        record.skipExitWarning = skipWarning;
        record.recordAbsoluteTime = absoluteTime;
        QSignalSpy updates(&panel, &PrefWidget::updateProperties);

        // The panel keeps the record's address rather than a copy, and shows the exit box checked
        // when skipExitWarning is false; loading emits nothing.
        panel.onLoadPref(&record);

        QCOMPARE(panel.appPref(), &record);
        QCOMPARE(child<QCheckBox>(panel, "exitWarningCheckBox")->isChecked(), !skipWarning);
        QCOMPARE(child<QCheckBox>(panel, "absTimeCheckBox")->isChecked(), absoluteTime);
        QCOMPARE(updates.count(), 0);

        // Loading again shows the new record both ways.
        AppProperties flipped;
        flipped.skipExitWarning = !skipWarning;
        flipped.recordAbsoluteTime = !absoluteTime;
        // A second load replaces the pointer and repaints both boxes from the new record.
        panel.onLoadPref(&flipped);
        QCOMPARE(child<QCheckBox>(panel, "exitWarningCheckBox")->isChecked(), skipWarning);
        QCOMPARE(child<QCheckBox>(panel, "absTimeCheckBox")->isChecked(), !absoluteTime);
        QCOMPARE(updates.count(), 0);
    }

    void checkBoxesEditTheRecord()
    {
        PrefWidget panel;
        AppProperties record;
        panel.onLoadPref(&record);
        QSignalSpy updates(&panel, &PrefWidget::updateProperties);
        auto* exitBox = child<QCheckBox>(panel, "exitWarningCheckBox");
        auto* absBox = child<QCheckBox>(panel, "absTimeCheckBox");

        // A default record leaves the exit box checked, so the first click unchecks it and sets
        // skipExitWarning.
        exitBox->click(); // now unchecked: skip the question
        QVERIFY(record.skipExitWarning);
        exitBox->click();
        QVERIFY(!record.skipExitWarning);
        absBox->click();
        QVERIFY(record.recordAbsoluteTime);
        absBox->click();
        QVERIFY(!record.recordAbsoluteTime);

        // Each of the four clicks flips one field and emits once, each time with the loaded
        // record's address.
        QCOMPARE(updates.count(), 4);
        for (const QList<QVariant>& call : updates)
            QCOMPARE(call.at(0).value<AppProperties*>(), &record);

        // getAbsoluteTime emits the same signal without touching a box, here with the record
        // loaded earlier.
        panel.getAbsoluteTime();
        QCOMPARE(updates.count(), 5);
        QCOMPARE(updates.last().at(0).value<AppProperties*>(), &record);
    }

    void noRecordNoCrash()
    {
        PrefWidget panel;
        QSignalSpy updates(&panel, &PrefWidget::updateProperties);
        // With no record, clicks still toggle the boxes but write and emit nothing.
        panel.onLoadPref(nullptr);
        child<QCheckBox>(panel, "exitWarningCheckBox")->click();
        child<QCheckBox>(panel, "absTimeCheckBox")->click();
        QCOMPARE(updates.count(), 0);
        QVERIFY(!panel.appPref());
    }

    void deleteBuffersAsksNothing()
    {
        PrefWidget panel;
        QSignalSpy deletes(&panel, &PrefWidget::deleteBuffers);
        QSignalSpy formats(&panel, &PrefWidget::formatMeter);
        SeenBox seen;
        // Five tries, about 60 ms, end before the 100 ms wait below, so a box shown without
        // blocking would still be caught.
        answerNextBox(&seen, QMessageBox::Cancel, 5);
        child<QPushButton>(panel, "pushButton")->click();
        QCOMPARE(deletes.count(), 1);
        QCOMPARE(formats.count(), 0);
        QTest::qWait(100);
        QVERIFY(!seen.shown);
    }

    void formatAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("formats");
        QTest::newRow("OK") << int(QMessageBox::Ok) << 1;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0;
    }
    void formatAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, formats);
        PrefWidget panel;
        QSignalSpy formatted(&panel, &PrefWidget::formatMeter);
        QSignalSpy deletes(&panel, &PrefWidget::deleteBuffers);
        SeenBox seen;
        answerNextBox(&seen, QMessageBox::StandardButton(answer));

        // The checks right after click() rely on the question being modal: its nested loop runs
        // the answerer before click() returns.
        child<QPushButton>(panel, "pushButton_2")->click();

        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QString("WARNING!"));
        QCOMPARE(seen.text,
                 QString("Formatting meter memory will erase all saved Data Sets, do you want to continue?"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // Cancel is the default, so pressing Return in the question does not format.
        QCOMPARE(seen.defaultButton, QMessageBox::Cancel);
        QCOMPARE(formatted.count(), formats);
        QCOMPARE(deletes.count(), 0);
    }

    void formatButtonHides()
    {
        PrefWidget panel;
        auto* formatButton = child<QPushButton>(panel, "pushButton_2");
        panel.setFormatButtonHidden(true);
        QVERIFY(formatButton->isHidden());
        panel.setFormatButtonHidden(false);
        QVERIFY(!formatButton->isHidden());
    }

    // Return in the (hidden) backup box takes an existing folder and uses up
    // the key; anything else is refused with a message and the key goes on.
    void backupFolderOnReturn_data()
    {
        QTest::addColumn<QString>("entry"); // "<dir>" is the temporary folder
        QTest::addColumn<bool>("taken");
        QTest::newRow("folder") << "<dir>" << true;
        QTest::newRow("folder with slash") << "<dir>/" << true;
        QTest::newRow("file") << "<dir>/file.txt" << false;
        QTest::newRow("missing") << "<dir>/missing" << false;
        QTest::newRow("initial text") << "C:\\save_my\\stuff_here" << false;
        QTest::newRow("empty") << "" << false;
    }
    void backupFolderOnReturn()
    {
        QFETCH(QString, entry);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QFile file(dir.path() + "/file.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        entry.replace("<dir>", dir.path());

        PrefWidget panel;
        AppProperties record;
        const QString before = record.backupDirectory.absolutePath();
        panel.onLoadPref(&record);
        QSignalSpy updates(&panel, &PrefWidget::updateProperties);
        auto* box = child<QPlainTextEdit>(panel, "backupLocText");
        box->setPlainText(entry);
        // With the cursor at the end, a Return passed on to the editor appends a newline there,
        // which the refused rows expect.
        box->moveCursor(QTextCursor::End);
        SeenBox seen;
        // A taken entry should open no box, so few tries and a wait that outlasts them; a refused
        // one opens a modal box that blocks keyClick until answered, so up to a second of tries
        // and no wait.
        answerNextBox(&seen, QMessageBox::Ok, taken ? 5 : 100);

        QTest::keyClick(box, Qt::Key_Return);
        QTest::qWait(taken ? 100 : 0);

        if (taken) {
            QVERIFY(!seen.shown);
            QCOMPARE(updates.count(), 1);
            // Both taken rows compare equal to dir.path(), so the trailing slash does not survive
            // into the record's folder.
            QCOMPARE(record.backupDirectory.absolutePath(), dir.path());
            // The key is used up: no newline is added.
            QCOMPARE(box->toPlainText(), entry);
        } else {
            QVERIFY(seen.shown);
            QCOMPARE(seen.text, "The directory " + entry + " is not valid.");
            QCOMPARE(seen.icon, QMessageBox::Warning);
            QCOMPARE(updates.count(), 0);
            QCOMPARE(record.backupDirectory.absolutePath(), before);
            // The refused Return goes on to the editor, which inserts a line break.
            QCOMPARE(box->toPlainText(), entry + "\n");
        }
    }

    void keypadEnterAndOtherKeysPassOn()
    {
        QTemporaryDir dir;
        PrefWidget panel;
        AppProperties record;
        panel.onLoadPref(&record);
        QSignalSpy updates(&panel, &PrefWidget::updateProperties);
        auto* box = child<QPlainTextEdit>(panel, "backupLocText");
        box->setPlainText(dir.path());
        box->moveCursor(QTextCursor::End);
        SeenBox seen;
        answerNextBox(&seen, QMessageBox::Ok, 5);

        // Keypad Enter is not treated as Return: it inserts a newline like any other key, and
        // nothing is checked or stored.
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(box, Qt::Key_X);
        QTest::qWait(100);

        QVERIFY(!seen.shown);
        QCOMPARE(updates.count(), 0);
        QCOMPARE(box->toPlainText(), dir.path() + "\nx");
    }

    // The panel and the configuration wired as the main window wires them.
    void panelChangesReachTheFile()
    {
        QTemporaryDir dir;
        QTemporaryDir backup;
        PrefWidget panel;
        // The configuration lives in the temporary folder, so each run starts without a file.
        AppConfig config(dir.path());
        panel.setAppPref(config.appProp());
        connect(&panel, &PrefWidget::updateProperties, &config, &AppConfig::onUpdatePref);
        connect(&config, &AppConfig::loadPref, &panel, &PrefWidget::onLoadPref);
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);
        // readConfig emits loadPref, which through the connection above calls onLoadPref with the
        // configuration's record.
        config.readConfig();
        auto* exitBox = child<QCheckBox>(panel, "exitWarningCheckBox");
        auto* absBox = child<QCheckBox>(panel, "absTimeCheckBox");
        const QString path = config.configFilePath();

        QVERIFY(exitBox->isChecked());
        QVERIFY(!absBox->isChecked());
        // The file holds "0" while the box is checked: the attribute follows skipExitWarning, not
        // the box.
        QVERIFY(readAll(path).contains(" Show_Exit_Warning=\"0\" "));

        // The exit-warning box is no meter setting: the meter is not stopped.
        exitBox->click();
        // Panel and configuration share a thread, so the slot rewrites the file before click()
        // returns.
        QVERIFY(readAll(path).contains(" Show_Exit_Warning=\"1\" "));
        exitBox->click();
        QVERIFY(readAll(path).contains(" Show_Exit_Warning=\"0\" "));
        QCOMPARE(sent.count(), 0);

        auto* box = child<QPlainTextEdit>(panel, "backupLocText");
        box->setPlainText(backup.path());
        // The backup folder exists, so Return is taken and the new folder is stored.
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(readAll(path).contains(" Backup_Directory=\"" + backup.path().toUtf8() + "\" "));
        QCOMPARE(sent.count(), 0);

        absBox->click();
        QVERIFY(readAll(path).contains(" Record_Absolute_Time=\"1\" "));
        // Only the absolute-time change emits updateMeterSettings, carrying the configuration's
        // own record.
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<AppProperties*>(), config.appProp());
    }

    // From a meter's worker thread the request reaches the configuration
    // queued, in its own thread.
    void requestFromAnotherThread()
    {
        QTemporaryDir dir;
        PrefWidget panel;
        AppConfig config(dir.path());
        panel.setAppPref(config.appProp());
        connect(&panel, &PrefWidget::updateProperties, &config, &AppConfig::onUpdatePref);
        const QString path = config.configFilePath();
        QVERIFY(!QFile::exists(path));

        // The signal is emitted on a thread other than the configuration's, so the connection
        // queues the call instead of running it there.
        std::thread worker([&panel] { panel.getAbsoluteTime(); });
        worker.join();
        // Nothing is written until the main thread's event loop runs the queued slot, which
        // QTRY_VERIFY does while it polls.
        QVERIFY(!QFile::exists(path));
        QTRY_VERIFY(QFile::exists(path));
    }
};

TARNWICK_TEST_MAIN(PrefWidgetTest)

#include "tst_prefwidget.moc"
