/*
 * Tests the main window in several areas: its state after construction, which actions follow the
 * connection state, the file, message and About boxes it opens, the preferences copy it sends out,
 * and how closing and Exit behave with and without the exit question. The window writes its
 * configuration into the current directory. initTestCase therefore moves into a temporary folder,
 * and init deletes the configuration file before each test, so every window starts from defaults.
 * Modal boxes are handled by onNextModal: a callback is scheduled before the call that blocks in
 * the box, and it inspects the box and closes it so that call can return. The Exit tests run
 * runApplicationLoop and check both its return code and whether it timed out.
 */
#include "app/AppConfig.h"
#include "app/ExitWarning.h"
#include "app/HelpMenu.h"
#include "app/MainWindow.h"
#include "app/PrefWidget.h"
#include "support/ApplicationLoop.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <functional>
#include <memory>

namespace {
QAction* action(MainWindow& window, const char* name)
{
    // findChild searches all descendants by object name and returns null when nothing matches.
    return window.findChild<QAction*>(QLatin1String(name));
}

QStringList actionNames(const QList<QAction*>& actions)
{
    // Separators carry no meaningful name, so each shows as "-". A menu's whole layout can then be
    // compared as one list.
    QStringList names;
    for (QAction* a : actions)
        names.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

// Runs fn on the next modal widget of type T once it is shown; gives up after
// about two seconds.
template<typename T>
void onNextModal(std::function<void(T*)> fn, int triesLeft = 200)
{
    // Polls every 10 ms, because the modal widget exists only once the caller has entered the
    // dialog's loop. Each miss reschedules itself with one try fewer; when no tries are left,
    // nothing is called.
    QTimer::singleShot(10, [=] {
        // qobject_cast gives null both when no modal widget is active and when the active one is
        // of another type, so both cases lead to another try.
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget) {
            if (triesLeft > 0)
                onNextModal<T>(fn, triesLeft - 1);
            return;
        }
        fn(widget);
    });
}

QList<QMessageBox*> aboutBoxes()
{
    QList<QMessageBox*> boxes;
    // The About boxes have no parent, so they are found among the top-level widgets; the title
    // prefix picks them out from other message boxes.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->windowTitle().startsWith(QLatin1String("About")))
            boxes.append(box);
    }
    return boxes;
}
} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    // Directory that cleanupTestCase restores, so later tests in the same process are not left in
    // the temporary folder.
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        // The configuration file is written to the current directory.
        QVERIFY(folder.isValid());
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        // Deleting the configuration before each test makes every window start from defaults and
        // write a fresh file.
        QFile::remove(folder.filePath(QStringLiteral("orvel_config.xml")));
    }

    void construction()
    {
        TraceRecorder trace;
        // The three numbers make up the version text; aboutBox shows them as v1.2.3.
        MainWindow window(1, 2, 3);
        // The first two trace lines must be the constructor's, in this order, before any other
        // setup is traced.
        QCOMPARE(trace.lines().mid(0, 2),
                 QStringList({ "STATUS/MAINWINDOW: MainWindow()", "Running Tarnwick SERIAL" }));
        QVERIFY(trace.contains("STATUS/MAINWINDOW: init_status_bar()"));
        QCOMPARE(window.objectName(), QString("MainWindow"));
        QCOMPARE(window.windowTitle(), QString("Tarnwick"));
        QCOMPARE(window.contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(window.statusText(), QString("Ready to connect"));
        auto* label = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->alignment(), Qt::AlignRight);
        QCOMPARE(label->indent(), 3);
        QCOMPARE(window.font().family(), QString("Arial"));
        QVERIFY(window.font().bold());
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 0));
        QCOMPARE(window.dockOptions(),
                 QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
        QVERIFY(window.centralWidget());
        QCOMPARE(window.centralWidget()->objectName(), QString("dataScreen"));
        QVERIFY(window.centralWidget()->styleSheet().contains(":/GUI/icons/OrvelBackgroundLogo.png"));
        QVERIFY(window.styleSheet().contains("QMainWindow::separator"));

        // The menu bar holds exactly two menus, Home and Help.
        auto* menus = window.findChild<QMenuBar*>(QStringLiteral("menuBar"));
        QCOMPARE(actionNames(menus->actions()).size(), 2);
        QCOMPARE(menus->actions().at(0)->text(), QString("&Home"));
        QCOMPARE(menus->actions().at(1)->text(), QString("&Help"));
        // The Home menu's object name is menu_Meter. Its full order, including the one separator,
        // is fixed.
        auto* home = window.findChild<QMenu*>(QStringLiteral("menu_Meter"));
        QCOMPARE(actionNames(home->actions()),
                 QStringList({ "actionConnect", "actionDisconnect", "actionDownload_Data_Sets", "actionStream",
                               "actionStart_Recording", "actionControl_Panel_2", "actionShow_dataplot",
                               "actionShow_Data_Table", "-", "actionLoad_Data_File", "action_Preferences",
                               "action_Exit" }));
        auto* help = window.findChild<QMenu*>(QStringLiteral("menu_Help"));
        QCOMPARE(actionNames(help->actions()), QStringList({ "action_Help_Topics", "action_About" }));

        QCOMPARE(action(window, "actionConnect")->text(), QString("Connect"));
        QCOMPARE(action(window, "actionDownload_Data_Sets")->text(), QString("Manage Data Sets"));
        QCOMPARE(action(window, "actionStream")->shortcut(), QKeySequence("Ctrl+P"));
        QCOMPARE(action(window, "actionShow_dataplot")->toolTip(), QString("Show Data Plot"));
        QCOMPARE(action(window, "action_About")->text(), QString("&About Tarnwick"));
        // The firmware and toolbar actions exist as children of the window even though the Home
        // menu does not list them.
        QCOMPARE(action(window, "action_update_fw")->text(), QString("Check For Firmware Update"));
        QCOMPARE(action(window, "action_View")->shortcut(), QKeySequence("Ctrl+Space"));
        QVERIFY(action(window, "actionDetect_2")->isCheckable());
        for (const char* hidden : { "action_Save", "action_View", "action_Record" })
            QVERIFY2(!action(window, hidden)->isVisible(), hidden);

        // With no meter connected, Connect is the only enabled meter action.
        QVERIFY(action(window, "actionConnect")->isEnabled());
        for (const char* name : { "actionDisconnect", "actionStream", "actionDownload_Data_Sets",
                                  "actionStart_Recording", "actionShow_Data_Table", "actionShow_dataplot",
                                  "actionControl_Panel_2", "actionLoad_Data_File" })
            QVERIFY2(!action(window, name)->isEnabled(), name);

        auto* toolBar = window.findChild<QToolBar*>(QStringLiteral("mainToolBar"));
        QVERIFY(toolBar->isHidden());
        QVERIFY(!toolBar->isEnabled());
        QCOMPARE(window.toolBarArea(toolBar), Qt::BottomToolBarArea);
        QCOMPARE(actionNames(toolBar->actions()),
                 QStringList({ "actionDetect_2", "action_Save", "action_View", "action_Record" }));

        // The help panel is a child of the window, docked at the top, hidden, and filtered to PW7
        // until a meter sets its own model.
        QVERIFY(window.help());
        QCOMPARE(window.help()->parent(), &window);
        QCOMPARE(window.dockWidgetArea(window.help()), Qt::TopDockWidgetArea);
        QCOMPARE(window.help()->filter(), QString("PW7"));
        QVERIFY(window.help()->isHidden());
        // Preferences is a top-level window with no parent, yet it works on the same application
        // properties as the configuration.
        QVERIFY(!window.preferences()->parent());
        QCOMPARE(window.preferences()->appPref(), window.config()->appProp());
        QCOMPARE(window.exitQuestion()->windowTitle(), QString("Tarnwick"));
        QVERIFY(window.exitQuestion()->isHidden());
        // A missing configuration file is written from the defaults.
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("orvel_config.xml"))));
    }

    void enableConnect_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::newRow("disconnected") << true;
        QTest::newRow("connected") << false;
    }
    void enableConnect()
    {
        QFETCH(bool, connect);
        MainWindow window(1, 2, 3);
        // Setting the opposite state first makes the second call a real change of state.
        window.enableConnect(!connect);
        // The recorder starts after the first call, so only the call under test is traced.
        TraceRecorder trace;
        window.enableConnect(connect);
        QVERIFY(trace.contains(QString("STATUS/MAIN_WINDOW: Enabling connect = ") + (connect ? "true" : "false")));
        QCOMPARE(action(window, "actionConnect")->isEnabled(), connect);
        for (const char* name : { "actionDisconnect", "actionStream", "actionDownload_Data_Sets",
                                  "actionStart_Recording", "actionShow_Data_Table", "actionShow_dataplot",
                                  "actionControl_Panel_2", "actionLoad_Data_File" })
            QVERIFY2(action(window, name)->isEnabled() == !connect, name);
        QVERIFY(action(window, "action_Exit")->isEnabled());
    }

    // The data-set entry and the format button follow the last meter.
    void hideAction()
    {
        MainWindow window(1, 2, 3);
        auto* home = window.findChild<QMenu*>(QStringLiteral("menu_Meter"));
        auto* formatButton = window.preferences()->findChild<QPushButton*>(QStringLiteral("pushButton_2"));
        QVERIFY(formatButton);
        Properties without;
        without.possFileHead = false;
        without.sdCard = true;
        // A meter without file headers removes the data-set entry from Home and hides the
        // preferences' format button. The repeated call shows that removing an entry that is
        // already gone is harmless.
        window.hideAction(without);
        QVERIFY(!home->actions().contains(action(window, "actionDownload_Data_Sets")));
        QVERIFY(formatButton->isHidden());
        window.hideAction(without);
        QVERIFY(!home->actions().contains(action(window, "actionDownload_Data_Sets")));

        Properties with;
        with.possFileHead = true;
        TraceRecorder trace;
        window.hideAction(with);
        // With file headers the entry comes back at index 2, after Connect and Disconnect, and the
        // format button is shown again.
        QCOMPARE(home->actions().indexOf(action(window, "actionDownload_Data_Sets")), 2);
        QVERIFY(!formatButton->isHidden());
        QVERIFY(trace.contains("****************************hasdir = true"));
        QVERIFY(trace.contains("****************************has menu item = false"));
        // A second call with headers must not insert the entry a second time.
        window.hideAction(with);
        QCOMPARE(home->actions().count(action(window, "actionDownload_Data_Sets")), 1);
        QVERIFY(!action(window, "action_update_fw")->isVisible());
    }

    void statusIsPlainText()
    {
        MainWindow window(1, 2, 3);
        // Markup sent as status stays literal text: statusText returns it unchanged, and the
        // status label is plain text.
        window.setStatus(QStringLiteral("<b>PW7</b> Disconnected"));
        QCOMPARE(window.statusText(), QString("<b>PW7</b> Disconnected"));
    }

    // Each About opens a box of its own, which goes when it is closed.
    void aboutBox()
    {
        MainWindow window(1, 2, 3);
        QCOMPARE(window.versionText(), QString("v1.2.3"));
        // Two triggers give two separate non-modal boxes, each created anew.
        action(window, "action_About")->trigger();
        action(window, "action_About")->trigger();
        QList<QMessageBox*> boxes = aboutBoxes();
        QCOMPARE(boxes.size(), 2);
        QMessageBox* box = boxes.first();
        QCOMPARE(box->text(), QString("Tarnwick v1.2.3b"));
        QCOMPARE(box->windowTitle(), QString("About Tarnwick v1.2.3b"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QVERIFY(!box->isModal());
        QVERIFY(box->isVisible());
        QVERIFY(!box->parent());
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QString("Ok"));
        QCOMPARE(box->buttonRole(box->buttons().first()), QMessageBox::AcceptRole);
        // Requires a three-letter weekday, then two numbers of one or two digits and a four-digit
        // year separated by slashes, then a 12-hour time with AM or PM.
        const QRegularExpression built("^Built on (Mon|Tue|Wed|Thu|Fri|Sat|Sun) \\d{1,2}/\\d{1,2}/\\d{4} at "
                                       "\\d{1,2}:\\d\\d (AM|PM)$");
        QVERIFY2(built.match(box->informativeText()).hasMatch(), qPrintable(box->informativeText()));
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QPointer<QMessageBox> first(box);
        // Clicking Ok closes the box. WA_DeleteOnClose then deletes it later, and QTRY_VERIFY
        // waits for that deferred deletion.
        box->buttons().first()->click();
        QTRY_VERIFY(first.isNull());
        // The second box is closed too, so later tests find no About boxes left over.
        for (QMessageBox* other : aboutBoxes())
            other->close();
        QTRY_COMPARE(aboutBoxes().size(), 0);
    }

    void filterExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // The pattern in the filter's parentheses supplies the suffix: "/tmp/shot" with "(*.png)"
        // becomes "/tmp/shot.png", while "(*)" adds nothing.
        QTest::newRow("image") << "/tmp/shot" << "Portable Network Graphics (*.png)" << "/tmp/shot.png";
        QTest::newRow("csv") << "/tmp/data" << "CSV (*.csv)" << "/tmp/data.csv";
        QTest::newRow("tsv") << "/tmp/data" << "Tab delimited(*.tsv)" << "/tmp/data.tsv";
        QTest::newRow("all files") << "/tmp/data" << "All Files (*)" << "/tmp/data";
        // A name that already has a suffix keeps it, even when it differs from the filter's.
        QTest::newRow("has one") << "/tmp/data.txt" << "CSV (*.csv)" << "/tmp/data.txt";
        // Only a dot in the file name itself counts. The dot in the folder a.b does not stop .csv
        // from being added.
        QTest::newRow("dot in folder only") << "/tmp/a.b/data" << "CSV (*.csv)" << "/tmp/a.b/data.csv";
        // A cancelled dialog gives an empty name, and it stays empty.
        QTest::newRow("cancelled") << "" << "CSV (*.csv)" << "";
    }
    void filterExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(MainWindow::withFilterExtension(name, filter), expected);
    }

    // The dialog as the user sees it: title, filters, and the name it hands on.
    void fileDialog_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("chosenFilter");
        QTest::addColumn<QString>("typed");   // empty: cancel
        QTest::addColumn<QString>("emitted"); // relative to the folder
        const QStringList image = { "Portable Network Graphics (*.png)", "All Files (*)" };
        const QStringList data = { "CSV (*.csv)", "Tab delimited(*.tsv)", "All Files (*)" };
        // A suggested name ending in lower-case .png gets the image filters. Anything else, even
        // upper-case .PNG, gets the data filters.
        QTest::newRow("image, no extension") << "pw7_plot_img_1.png" << false << "Save" << image << 0 << "shot"
                                             << "shot.png";
        QTest::newRow("data as tsv") << "pw7_set_1.csv" << false << "Save" << data << 1 << "data" << "data.tsv";
        QTest::newRow("upper-case PNG is data") << "pw7_plot_img_1.PNG" << false << "Save" << data << 0 << "data"
                                                << "data.csv";
        QTest::newRow("all files") << "pw7_set_1.csv" << false << "Save" << data << 2 << "data" << "data";
        QTest::newRow("cancelled") << "pw7_set_1.csv" << false << "Save" << data << 0 << "" << "";
        // Loading shows the title Open with the data filters and hands on the typed name as it is
        // under All Files.
        QTest::newRow("open") << "" << true << "Open" << data << 2 << "plain" << "plain";
    }
    void fileDialog()
    {
        QFETCH(QString, suggested);
        QFETCH(bool, loading);
        QFETCH(QString, title);
        QFETCH(QStringList, filters);
        QFETCH(int, chosenFilter);
        QFETCH(QString, typed);
        QFETCH(QString, emitted);
        QTemporaryDir dir;
        // An open dialog accepts only existing files, so the typed name is created in the folder
        // beforehand.
        if (loading) {
            QFile file(dir.filePath(typed));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        MainWindow window(1, 2, 3);
        QSignalSpy selected(&window, &MainWindow::save_file_selected);
        QString seenTitle;
        QStringList seenFilters;
        QWidget* seenParent = nullptr;
        // Scheduled before show_file_dialog, which blocks inside the dialog until this callback
        // accepts or rejects it.
        onNextModal<QFileDialog>([&](QFileDialog* dialog) {
            seenTitle = dialog->windowTitle();
            seenFilters = dialog->nameFilters();
            seenParent = dialog->parentWidget();
            if (typed.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectNameFilter(seenFilters.value(chosenFilter));
            dialog->setDirectory(dir.path());
            // The name is typed into the dialog's file name field as a user would type it.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Save rows pass a full path inside the temporary folder; the open row passes its empty
        // suggestion unchanged.
        window.show_file_dialog(loading ? suggested : dir.filePath(suggested), loading);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenFilters, filters);
        QCOMPARE(seenParent, &window);
        // Exactly one signal per dialog, including a cancelled one, which then carries an empty
        // name.
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toString(), emitted.isEmpty() ? QString() : dir.filePath(emitted));
    }

    void connectionLostBox()
    {
        MainWindow window(1, 2, 3);
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The callback records the box and then clicks its only button, so onConnectionLost can
        // return.
        onNextModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons.append(b->text());
            box->buttons().first()->click();
        });
        window.onConnectionLost(QStringLiteral("USB Connection Lost"), QStringLiteral("USB connection lost to <i>PW7"));
        QCOMPARE(title, QString("USB Connection Lost"));
        QCOMPARE(text, QString("USB connection lost to <i>PW7"));
        // Plain text keeps the <i> in the meter's message literal instead of turning it into
        // italics.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, QStringList({ "Close" }));
    }

    // A recording that stopped because its file could not be written: a
    // warning box with the meter's title and message, as they stand.
    void recordingFailedBox()
    {
        MainWindow window(1, 2, 3);
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        onNextModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            format = box->textFormat();
            icon = box->icon();
            buttons = box->buttons().size();
            box->buttons().first()->click();
        });
        // The message contains markup so that the plain-text check below is meaningful.
        window.onRecordingFailed(QStringLiteral("Recording Stopped"), QStringLiteral("/data/<b>run.csv</b>: No space"));
        QCOMPARE(title, QString("Recording Stopped"));
        QCOMPARE(text, QString("/data/<b>run.csv</b>: No space"));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, 1);
    }

    void memoryReport()
    {
        MainWindow window(1, 2, 3);
        TraceRecorder trace;
        window.checkMem();
        // The text must read "RAM: ", then a whole number of megabytes that is at least 1 and has
        // no leading zero, then " MB".
        QVERIFY2(QRegularExpression("^RAM: [1-9]\\d* MB$").match(window.memoryText()).hasMatch(),
                 qPrintable(window.memoryText()));
        // Each call writes exactly one available-RAM trace line.
        QCOMPARE(trace.countStartingWith("STATUS/MEMORY: Available RAM= "), 1);
    }

    // The worker gets its own copy of the preferences.
    void meterSettingsAreCopies()
    {
        MainWindow window(1, 2, 3);
        QSignalSpy sent(&window, &MainWindow::update_meter_settings);
        // Clicking the absolute-time box emits update_meter_settings once. The signal carries an
        // AppProperties value that already holds the new setting.
        window.preferences()->findChild<QCheckBox*>(QStringLiteral("absTimeCheckBox"))->click();
        QCOMPARE(sent.count(), 1);
        QVERIFY(sent.first().first().value<AppProperties>().recordAbsoluteTime);
    }

    void preferencesAndHelpShow()
    {
        MainWindow window(1, 2, 3);
        // Preferences opens on its own as a top-level window. The help dock can only become
        // visible once the main window is shown, since it is a child of it.
        action(window, "action_Preferences")->trigger();
        QVERIFY(window.preferences()->isVisible());
        window.show();
        action(window, "action_Help_Topics")->trigger();
        QVERIFY(window.help()->isVisible());
        // Closed by hand because, having no parent, it would otherwise stay open after the window
        // is gone.
        window.preferences()->close();
    }

    // A connecting meter sets its model's help filter while the help still
    // builds what the window's own filter asked for; the window may close
    // a few milliseconds later.
    void closedRightAfterAMeterFilter_data()
    {
        QTest::addColumn<int>("closeAfterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("after 2 ms") << 2;
        QTest::newRow("after 5 ms") << 5;
    }
    void closedRightAfterAMeterFilter()
    {
        QFETCH(int, closeAfterMs);
        // Twenty rounds per delay, since how far the help build has got when the window closes
        // varies.
        for (int round = 0; round < 20; ++round) {
            auto window = std::make_unique<MainWindow>(1, 2, 3);
            // With the question skipped, close is accepted at once instead of opening the exit
            // box.
            window->config()->appProp()->skipExitWarning = true;
            window->show();
            // Replaces the window's own PW7 filter with NRB7, possibly while PW7 is still being
            // built.
            window->help()->setFilter(QStringLiteral("NRB7"));
            QEventLoop loop;
            QTimer::singleShot(closeAfterMs, &loop, &QEventLoop::quit);
            loop.exec();
            QVERIFY(window->close());
            // Destroys the window, and its help panel with it, while NRB7 may still be building.
            window.reset();
        }
    }

    // With the question skipped, Exit ends the loop at once with 0.
    void exitWithoutWarning()
    {
        MainWindow window(1, 2, 3);
        window.config()->appProp()->skipExitWarning = true;
        // Queued so that Exit fires only after runApplicationLoop has started, and its effect on
        // that loop can be seen.
        QTimer::singleShot(0, action(window, "action_Exit"), &QAction::trigger);
        bool timedOut = false;
        // A return of 0 with no timeout shows that Exit ended the loop at once.
        QCOMPARE(runApplicationLoop(5000, &timedOut), 0);
        QVERIFY(!timedOut);
        QVERIFY(window.exitQuestion()->isHidden());
        // With the question skipped, closing the window is accepted as well.
        window.show();
        QVERIFY(window.close());
    }

    // Otherwise nothing ends before OK; Cancel leaves everything as it was.
    void exitWithWarning_data()
    {
        QTest::addColumn<bool>("dontAskAgain");
        QTest::newRow("ask again") << false;
        QTest::newRow("don't ask again") << true;
    }
    void exitWithWarning()
    {
        QFETCH(bool, dontAskAgain);
        MainWindow window(1, 2, 3);
        window.show();
        // Closing asks the question and refuses the close, so the window stays up with the
        // question shown.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(window.exitQuestion()->isVisible());
        auto* buttons = window.exitQuestion()->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // Cancel hides the question and ends nothing.
        buttons->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(window.exitQuestion()->isHidden());

        QTimer::singleShot(0, action(window, "action_Exit"), &QAction::trigger);
        bool timedOut = false;
        // A return of -1 with a timeout after 300 ms shows that Exit only opened the question and
        // did not end the loop.
        QCOMPARE(runApplicationLoop(300, &timedOut), -1);
        QVERIFY(timedOut);
        QVERIFY(window.exitQuestion()->isVisible());

        // The checkbox decides what is stored as skipExitWarning once OK is pressed.
        window.exitQuestion()->findChild<QCheckBox*>(QStringLiteral("exitCheckBox"))->setChecked(dontAskAgain);
        QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click);
        // OK ends the loop with 0.
        QCOMPARE(runApplicationLoop(5000, &timedOut), 0);
        QVERIFY(!timedOut);
        QCOMPARE(window.config()->appProp()->skipExitWarning, dontAskAgain);
        // Reading the file again from the folder shows that the choice was saved, not only kept in
        // memory.
        AppConfig reread(folder.path());
        reread.readConfig();
        QCOMPARE(reread.appProp()->skipExitWarning, dontAskAgain);
        window.config()->appProp()->skipExitWarning = true;
    }
};

// Runs MainWindowTest through the project's test entry point; the moc include provides the
// meta-object for its slots.
TARNWICK_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
