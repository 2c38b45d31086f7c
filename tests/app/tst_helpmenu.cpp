/*
 * Tests the help panel in four areas: it reads the built collection only through a per-user copy,
 * it shows the start page, it filters contents and index by meter model, and it opens pages from
 * clicks. It also checks that the panel can be destroyed while its engine is still building. The
 * helpers in the anonymous namespace read the engine's content and index models. applyFilter waits
 * until both models have finished rebuilding after setFilter, so each check on titles or keywords
 * comes after that wait. The cases without a collection need a process of their own: elsewhere()
 * puts this executable in a temporary folder, sets childCase in its environment, runs only
 * childWithoutCollection there and then inspects what was left in the folder.
 */
#include "app/HelpCollectionCopy.h"
#include "app/HelpMenu.h"
#include "protocol/LegacyProtocol.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QPointer>
#include <QEventLoop>

#include <unistd.h>

// The build places the collection in "help" beside this program, as it does
// beside the application. The tests without a collection run a copy of this
// program from a folder of its own.
namespace {

// Name of an environment variable that marks a process started by elsewhere().
// childWithoutCollection runs only when it is set, and elsewhere skips itself when it is set, so a
// copy never starts further copies.
const char childCase[] = "TARNWICK_HELP_CHILD";
// Trace line expected when no usable collection is found. Tests check that it is absent when a
// collection exists and that it appears exactly once when none does.
const QString notFound = QStringLiteral("[ * ] ERROR/HELP: index.qhc not found");

// Depth-first, pre-order walk: each row's title is appended before its children's, so a child
// always follows its parent in the list. An empty model or a leaf parent leaves titles unchanged.
void collectTitles(const QHelpContentModel* model, const QModelIndex& parent, QStringList& titles)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        titles << model->data(index, Qt::DisplayRole).toString();
        collectTitles(model, index, titles);
    }
}

// Flattens the whole contents tree under the current filter, starting from the invisible root
// index.
QStringList contentTitles(const HelpMenu& menu)
{
    QStringList titles;
    collectTitles(menu.engine()->contentModel(), QModelIndex(), titles);
    return titles;
}

// The index model is a string-list model, so its keywords are read straight from it, in the
// model's own order.
QStringList keywords(const HelpMenu& menu)
{
    return menu.engine()->indexModel()->stringList();
}

// Searches the whole tree recursively, starting at the first top-level row, and stops at the first
// exact title match. When nothing matches the list is empty and value(0) returns an invalid index,
// which callers test with isValid.
QModelIndex contentsEntry(const HelpMenu& menu, const QString& title)
{
    const QHelpContentModel* model = menu.engine()->contentModel();
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, title, 1,
        Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// indexOf gives -1 for a keyword that is absent, and a row of -1 yields an invalid QModelIndex, so
// a missing keyword shows up as an invalid entry.
QModelIndex indexEntry(const HelpMenu& menu, const QString& keyword)
{
    QHelpIndexModel* model = menu.engine()->indexModel();
    return model->index(model->stringList().indexOf(keyword));
}

// Sets the filter and waits until both models are built under it.
bool applyFilter(HelpMenu& menu, const QString& model)
{
    // Both spies exist before setFilter, so signals emitted during that call are still recorded.
    QSignalSpy contents(menu.engine()->contentModel(), &QHelpContentModel::contentsCreated);
    QSignalSpy index(menu.engine()->indexModel(), &QHelpIndexModel::indexCreated);
    menu.setFilter(model);
    // wait always runs first and can time out even when the signal already came during setFilter.
    // The check fails only when the wait timed out and no signal was recorded at all.
    if (!contents.wait(10000) && contents.isEmpty())
        return false;
    // The index signal may already have arrived during the contents wait; waiting happens only if
    // it has not.
    if (index.isEmpty() && !index.wait(10000))
        return false;
    // A model may start another pass after emitting its signal. This final poll confirms that
    // neither is still building, giving up after 10 seconds.
    return QTest::qWaitFor(
        [&] {
            return !menu.engine()->contentModel()->isCreatingContents()
                && !menu.engine()->indexModel()->isCreatingIndex();
        },
        10000);
}

// The host of a qthelp URL is the documentation namespace, so comparing only the path keeps these
// checks independent of it.
QString pageOf(const HelpMenu& menu)
{
    return menu.pageView()->source().path();
}

// The event loop for ms milliseconds, no more (QTest::qWait sleeps in steps).
void runEventLoop(int ms)
{
    QEventLoop loop;
    // With ms at 0 the timer fires on the loop's first pass, so events that are already pending
    // are still processed once.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class HelpMenuTest : public QObject
{
    Q_OBJECT
private slots:
    void collectionIsBesideTheProgram()
    {
        // The collection placed by the build must exist, must load without the not-found trace,
        // and must register the namespace named by the start page's host.
        QVERIFY2(QFileInfo(HelpMenu::collectionPath()).isFile(), qPrintable(HelpMenu::collectionPath()));
        TraceRecorder trace;
        HelpMenu menu;
        QVERIFY(!trace.contains(notFound));
        QVERIFY(menu.engine()->registeredDocumentations().contains(HelpMenu::startPage().host()));
    }

    // The engine writes into the collection it works on: that is the
    // user's copy, never the installed collection.
    void installedCollectionIsOnlyRead()
    {
        // Content, modification time and the folder's listing are taken before any panel exists,
        // so they can be compared after the panel is gone.
        QFile installed(HelpMenu::collectionPath());
        QVERIFY(installed.open(QIODevice::ReadOnly));
        const QByteArray bytes = installed.readAll();
        installed.close();
        const QDateTime modified = QFileInfo(installed).lastModified();
        const QStringList entries = QDir(QFileInfo(installed).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        {
            // The panel is destroyed at the end of this block, so anything it writes on filtering,
            // showing, closing or destruction has happened before the comparisons below.
            HelpMenu menu;
            QVERIFY(applyFilter(menu, QStringLiteral("KTR")));
            QVERIFY(applyFilter(menu, QStringLiteral("NRB7")));
            menu.show();
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            menu.close();
        }
        QVERIFY(installed.open(QIODevice::ReadOnly));
        // Equal bytes, an equal time stamp and an equal folder listing show that nothing was
        // written into or beside the installed collection.
        QVERIFY(installed.readAll() == bytes);
        QCOMPARE(QFileInfo(installed).lastModified(), modified);
        QCOMPARE(QDir(QFileInfo(installed).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
    }

    void pagesComeFromTheUserCopy()
    {
        HelpMenu menu;
        // The user copy lives under the writable application data folder. Both the copy helper and
        // the engine must use exactly this path.
        const QString copy = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/help/index.qhc");
        QCOMPARE(HelpCollectionCopy::userPath(), copy);
        QCOMPARE(menu.engine()->collectionFile(), copy);
        QVERIFY(QFileInfo(copy).isFile());
        QVERIFY(menu.engine()->registeredDocumentations().contains(HelpMenu::startPage().host()));
        // The start page comes out of the copy, so its text must already be readable right after
        // construction.
        QVERIFY(menu.pageView()->toPlainText().startsWith(QStringLiteral("Tarnwick Help")));
        QVERIFY(applyFilter(menu, QStringLiteral("PW7")));
        // Emitting the index widget's clicked signal drives the panel's handling as a click would,
        // choosing the gaussmeter page that fits the PW7 filter.
        emit menu.engine()->indexWidget()->clicked(indexEntry(menu, QStringLiteral("gaussmeter")));
        QCOMPARE(pageOf(menu), QStringLiteral("/tarnwick-0.1/models/pw7.html"));
        QVERIFY(menu.pageView()->toPlainText().contains(QStringLiteral("PW7")));
    }

    void panel()
    {
        HelpMenu menu;
        QVERIFY(menu.isHidden());
        QCOMPARE(menu.objectName(), QStringLiteral("HelpMenu"));
        QCOMPARE(menu.windowTitle(), QStringLiteral("Help Menu"));
        QCOMPARE(menu.minimumWidth(), 800);
        auto* tabs = menu.findChild<QTabWidget*>();
        QVERIFY(tabs);
        // 200 at most, unless its two tabs need more: then just as much.
        const int tabsWidth = tabs->tabBar()->sizeHint().width();
        QCOMPARE(tabs->maximumWidth(), qMax(200, tabsWidth));
        QCOMPARE(tabs->minimumWidth(), tabsWidth);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Contents"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Index"));
        QCOMPARE(tabs->widget(0), static_cast<QWidget*>(menu.engine()->contentWidget()));
        QCOMPARE(tabs->widget(1), static_cast<QWidget*>(menu.engine()->indexWidget()));
    }

    void startPage()
    {
        HelpMenu menu;
        // The host is taken from the URL itself, so only the scheme and the path are fixed here.
        QCOMPARE(HelpMenu::startPage().toString(),
            QStringLiteral("qthelp://%1/tarnwick-0.1/index.html").arg(HelpMenu::startPage().host()));
        QCOMPARE(menu.pageView()->source(), HelpMenu::startPage());
        QVERIFY(menu.pageView()->toPlainText().startsWith(QStringLiteral("Tarnwick Help")));
    }

    void everyModelHasAFilter_data()
    {
        QTest::addColumn<QString>("meterName");
        // Names as meters report them, one with a blank included. LegacyProtocol::meterModelCode
        // turns each into the filter name that is looked up.
        for (const char* name : { "KTR_GAUSSMETER", "ADC_USB_STICK", "WF_USB_STICK", "PW7_GAUSSMETER", "KORVA II",
                 "BATTERY_IMPEDANCE_METER", "HX5_GAUSSMETER", "PW8_GAUSSMETER", "NRB6", "NRB7", "NRB7Max" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyModelHasAFilter()
    {
        QFETCH(QString, meterName);
        HelpMenu menu;
        // The engine must define a custom filter for every model code, or setFilter for that meter
        // would find nothing.
        QVERIFY(menu.engine()->customFilters().contains(LegacyProtocol::meterModelCode(meterName)));
    }

    void filterFollowsTheModel()
    {
        HelpMenu menu;
        // Under PW7 the contents keep general pages and PW7's own page, and drop other models'
        // pages; the index drops their keywords in the same way.
        QVERIFY(applyFilter(menu, QStringLiteral("PW7")));
        QCOMPARE(menu.filter(), QStringLiteral("PW7"));
        QStringList titles = contentTitles(menu);
        QVERIFY2(titles.contains("Tarnwick Help"), qPrintable(titles.join(", ")));
        QVERIFY(titles.contains("The control panel"));
        QVERIFY(titles.contains("PW7 gaussmeter"));
        QVERIFY(!titles.contains("KTR gaussmeter"));
        QVERIFY(!titles.contains("NRB7 ion counter"));
        QVERIFY(keywords(menu).contains("PW7"));
        QVERIFY(keywords(menu).contains("Data Set Manager"));
        QVERIFY(!keywords(menu).contains("KTR"));
        QVERIFY(!keywords(menu).contains("ion counter"));

        // Switching filters rebuilds both models. NRB7 and NRB7Max are separate filters, so NRB7
        // must not bring in the NRB7Max page.
        QVERIFY(applyFilter(menu, QStringLiteral("NRB7")));
        titles = contentTitles(menu);
        QVERIFY(titles.contains("NRB7 ion counter"));
        QVERIFY(titles.contains("The data plot and its controls"));
        QVERIFY(!titles.contains("PW7 gaussmeter"));
        QVERIFY(!titles.contains("NRB7Max ion counter"));
        QVERIFY(keywords(menu).contains("ion counter"));
        QVERIFY(!keywords(menu).contains("gaussmeter"));

        // A name with a blank, as the meter reports it.
        QVERIFY(applyFilter(menu, QStringLiteral("KORVA II")));
        QVERIFY(contentTitles(menu).contains("KORVA II meter"));
    }

    void filterSetAtOnceHolds()
    {
        {
            // A first panel sets and completes KTR and is destroyed before the panel under test is
            // built. The KTR check below shows that a filter does not carry over to a new panel.
            HelpMenu earlier;
            QVERIFY(applyFilter(earlier, QStringLiteral("KTR")));
        }
        // As the main window does: the filter right after construction, before
        // the engine's own first pass over the contents has run.
        HelpMenu menu;
        QVERIFY(applyFilter(menu, QStringLiteral("NRB6")));
        // A short extra run lets a late first pass start if there is one. It would then show up
        // either as a build still running or as titles from an unfiltered build.
        QTest::qWait(50);
        QVERIFY(!menu.engine()->contentModel()->isCreatingContents());
        const QStringList titles = contentTitles(menu);
        QVERIFY2(titles.contains("NRB6 ion counter"), qPrintable(titles.join(", ")));
        QVERIFY(!titles.contains("KTR gaussmeter"));
        QVERIFY(!titles.contains("PW7 gaussmeter"));
    }

    void contentsEntryOpensItsPage()
    {
        HelpMenu menu;
        QVERIFY(applyFilter(menu, QStringLiteral("PW7")));
        const QModelIndex entry = contentsEntry(menu, QStringLiteral("The control panel"));
        // The entry must exist under PW7, otherwise the clicks below would test nothing.
        QVERIFY(entry.isValid());

        // A click and an activation show the same page.
        emit menu.engine()->contentWidget()->clicked(entry);
        QCOMPARE(pageOf(menu), QStringLiteral("/tarnwick-0.1/controlpanel.html"));
        QVERIFY(menu.pageView()->toPlainText().startsWith(QStringLiteral("The control panel")));
        // Going back to the start page first makes the activation's effect visible, since the
        // control panel page would otherwise already be showing.
        menu.pageView()->setSource(HelpMenu::startPage());
        emit menu.engine()->contentWidget()->activated(entry);
        QCOMPARE(pageOf(menu), QStringLiteral("/tarnwick-0.1/controlpanel.html"));

        // A position without an entry changes nothing.
        menu.onContentClick(QModelIndex());
        menu.testSlot(QModelIndex());
        QCOMPARE(pageOf(menu), QStringLiteral("/tarnwick-0.1/controlpanel.html"));
    }

    void indexKeywordOpensThePageUnderTheFilter_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("page");
        // The same keyword leads to a different page under each model filter. Under RZT the
        // keyword belongs to a general page rather than a model page.
        QTest::newRow("PW7 gaussmeter") << "PW7" << "gaussmeter" << "/tarnwick-0.1/models/pw7.html";
        QTest::newRow("KTR gaussmeter") << "KTR" << "gaussmeter" << "/tarnwick-0.1/models/ktr.html";
        QTest::newRow("general page") << "RZT" << "Recording Interval" << "/tarnwick-0.1/controlpanel.html";
    }

    void indexKeywordOpensThePageUnderTheFilter()
    {
        QFETCH(QString, model);
        QFETCH(QString, keyword);
        QFETCH(QString, page);
        HelpMenu menu;
        QVERIFY(applyFilter(menu, model));
        const QModelIndex entry = indexEntry(menu, keyword);
        // The keyword must be in the index under this filter before its click means anything.
        QVERIFY(entry.isValid());
        emit menu.engine()->indexWidget()->clicked(entry);
        QCOMPARE(pageOf(menu), page);
    }

    void keywordWithoutPagesChangesNothing()
    {
        HelpMenu menu;
        QVERIFY(applyFilter(menu, QStringLiteral("PW7")));
        // An invalid index is passed in directly. The view must stay on the start page it opened
        // with.
        menu.onIndexClick(QModelIndex());
        QCOMPARE(menu.pageView()->source(), HelpMenu::startPage());
    }

    void otherSchemesLoadAsTheTextBrowserLoads()
    {
        // The folder and the page written into it are removed when dir goes out of scope at the
        // end of the test.
        QTemporaryDir dir;
        QFile page(dir.filePath(QStringLiteral("local.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>local page</body></html>");
        page.close();

        HelpMenu menu;
        // A file URL is read the way a plain QTextBrowser reads it, giving the raw bytes written
        // above, while a qthelp URL is served from the collection.
        const QVariant local = menu.pageView()->loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(page.fileName()));
        QCOMPARE(local.toByteArray(), QByteArray("<html><body>local page</body></html>"));
        const QVariant fromCollection = menu.pageView()->loadResource(QTextDocument::HtmlResource, HelpMenu::startPage());
        QVERIFY(fromCollection.toByteArray().contains("<title>Tarnwick Help</title>"));
    }

    // The engine builds the contents and the index in threads of its own:
    // the panel may go at any moment after a filter is set, also while a
    // second filter replaces the first, as a connecting meter's does.
    void destroyedWhileFiltering_data()
    {
        QTest::addColumn<int>("firstMs"); // the event loop after the first filter
        QTest::addColumn<QString>("second"); // empty: none
        QTest::addColumn<int>("secondMs");
        // Rows without a second filter delete the panel after firstMs of events. The other rows
        // set a second filter first, so a running build may be replaced just before deletion.
        QTest::newRow("at once") << 0 << QString() << 0;
        QTest::newRow("after 1 ms") << 1 << QString() << 0;
        QTest::newRow("after 3 ms") << 3 << QString() << 0;
        QTest::newRow("after 8 ms") << 8 << QString() << 0;
        QTest::newRow("second filter at once") << 0 << QStringLiteral("NRB7") << 3;
        QTest::newRow("second filter after 2 ms") << 2 << QStringLiteral("NRB7") << 1;
        QTest::newRow("second filter after 5 ms") << 5 << QStringLiteral("KTR") << 3;
    }

    void destroyedWhileFiltering()
    {
        QFETCH(int, firstMs);
        QFETCH(QString, second);
        QFETCH(int, secondMs);
        // Forty rounds per row, because how far the engine's threads have got at deletion differs
        // from run to run.
        for (int round = 0; round < 40; ++round) {
            auto* menu = new HelpMenu;
            // The QPointer turns null once the engine is destroyed, so the check after delete
            // shows that the panel takes its engine down with it.
            const QPointer<QHelpEngine> engine = menu->engine();
            menu->setFilter(QStringLiteral("PW7"));
            runEventLoop(firstMs);
            if (!second.isEmpty()) {
                menu->setFilter(second);
                runEventLoop(secondMs);
            }
            delete menu;
            QVERIFY(engine.isNull());
        }
    }

    // Runs in a copy of this program (see elsewhere()); skipped in place.
    void childWithoutCollection()
    {
        if (!qEnvironmentVariableIsSet(childCase))
            QSKIP("runs in a copy of this program started by elsewhere()");
        TraceRecorder trace;
        HelpMenu menu;
        // Constructing the panel without a collection reports it exactly once.
        QCOMPARE(trace.count(notFound), 1);
        QVERIFY(menu.isHidden());
        QCOMPARE(menu.minimumWidth(), 800);
        // Filtering and clicks with no collection must neither fail nor fill the contents. The 100
        // ms wait gives any queued build time to run before the contents are read.
        menu.setFilter(QStringLiteral("PW7"));
        menu.onContentClick(QModelIndex());
        menu.onIndexClick(QModelIndex());
        QTest::qWait(100);
        QCOMPARE(contentTitles(menu), QStringList());
    }

    void elsewhere_data()
    {
        QTest::addColumn<QByteArray>("collection"); // empty: no collection file
        QTest::newRow("no help folder") << QByteArray();
        QTest::newRow("not a collection") << QByteArray("not a help collection\n");
    }

    void elsewhere()
    {
        QFETCH(QByteArray, collection);
        if (qEnvironmentVariableIsSet(childCase))
            QSKIP("the copy does not start copies");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The copy gets this program's name and sits in the temporary folder, so the help folder
        // it looks for is dir/help.
        const QString program = dir.filePath(QStringLiteral("tst_helpmenu"));
        const QString self = QCoreApplication::applicationFilePath();
        // A hard link is tried first to avoid copying the whole binary. If linking fails, for
        // example across file systems, the file is copied instead.
        if (::link(QFile::encodeName(self).constData(), QFile::encodeName(program).constData()) != 0)
            QVERIFY(QFile::copy(self, program));
        const QString helpDir = dir.filePath(QStringLiteral("help"));
        // The non-empty row puts a file that is not a collection where the collection belongs. The
        // empty row leaves no help folder at all before the child starts.
        if (!collection.isEmpty()) {
            QVERIFY(QDir().mkpath(helpDir));
            QFile file(helpDir + QStringLiteral("/index.qhc"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(collection);
        }

        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childCase), QStringLiteral("1"));
        // The offscreen platform lets the child build widgets without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        copy.setProcessEnvironment(env);
        // The single argument selects childWithoutCollection, so only that slot runs in the copy.
        copy.start(program, { QStringLiteral("childWithoutCollection") });
        // A hang in the child fails here after one minute instead of blocking the whole run.
        QVERIFY(copy.waitForFinished(60000));
        const QByteArray output = copy.readAllStandardOutput() + copy.readAllStandardError();
        // Standard output and error are both included in the failure message, so a failing child
        // shows its own report.
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, output.constData());
        QVERIFY2(output.contains(notFound.toUtf8()), output.constData());

        // The folder is made when missing; no collection is ever made in it.
        QVERIFY(QFileInfo(helpDir).isDir());
        // Hidden entries are listed as well, so any hidden file left beside or instead of the
        // collection would fail the comparison.
        const QStringList entries = QDir(helpDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (collection.isEmpty()) {
            QCOMPARE(entries, QStringList());
        } else {
            QCOMPARE(entries, QStringList({ "index.qhc" }));
            QFile file(helpDir + QStringLiteral("/index.qhc"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file that is not a collection must be left byte for byte as it was written.
            QCOMPARE(file.readAll(), collection);
        }
    }
};

// Runs HelpMenuTest through the project's test entry point; the moc include provides the
// meta-object for the slots declared in this file.
TARNWICK_TEST_MAIN(HelpMenuTest)
#include "tst_helpmenu.moc"
