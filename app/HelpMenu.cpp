#include "app/HelpMenu.h"

#include "app/AppTrace.h"
#include "app/HelpCollectionCopy.h"
#include "ui/TabRoom.h"

#include "ui_HelpMenu.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHelpContentItem>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QThread>

#include <algorithm>

namespace {

// Qt Help's threads that build the contents and the index use the engine:
// how long the panel waits for them before it goes.
constexpr int engineThreadsLimitMs = 5000;
// The contents and index box, at most; wider only where its two tabs need it.
constexpr int tabsWidth = 200;

// The panel's sheet: the dock as the other panels have it, and its tabs.
const char dockStyleSheet[] =
    "QDockWidget {\n"
    "     border: 1px;\n"
    "     titlebar-close-icon:url(:/GUI/icons/close.png);\n"
    "     titlebar-normal-icon:url(:/GUI/icons/float.png);\n"
    " }\n"
    " QDockWidget::close-button{\n"
    "border: solid black;\n"
    "background-color:solid red;\n"
    "icon-size: 20px;\n"
    "}\n"
    " QDockWidget::normal-button{\n"
    "border: solid black;\n"
    "background-color:solid red;\n"
    "icon-size: 20px;\n"
    "}\n";
// The tab rule names the font too, so that its "ex" is the tab font's.
const char tabsStyleSheet[] =
    "QTabBar{font-family: Arial; font: bold 12px;}\n"
    "QTabBar::tab{font-family: Arial; font: bold 12px; background: #005B99; color: white;"
    " border: 1px solid transparent; border-top-left-radius: 4px; border-top-right-radius: 4px;"
    " border-bottom-left-radius: 0px; border-bottom-right-radius: 0px;"
    " padding: 0px; min-width: 25ex; min-height: 8ex;}\n"
    "QTabBar::tab:selected{background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 #037DCF, stop:1  #006BB3);}\n"
    "QTabBar::tab:!selected{margin-top: 2px;}\n";

const char browserStyleSheet[] =
    "QTabBar{background: transparent; font-family: Arial; font: bold 12px;}\n"
    "QTabBar::tab{font-family: Arial; font: bold 12px; background: #005B99; color: white;"
    " border: 1px solid transparent; border-top-left-radius: 4px; border-top-right-radius: 4px;"
    " padding: 0px; min-width: 25ex; min-height: 8ex;}\n"
    "title{color:#000000;}\n";

} // namespace

HelpBrowser::HelpBrowser(QHelpEngine* engine, QWidget* parent)
    : QTextBrowser(parent)
    , helpEngine(engine)
{
    setStyleSheet(QLatin1String(browserStyleSheet));
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    if (helpEngine && name.scheme() == QLatin1String("qthelp"))
        return QVariant(helpEngine->fileData(name));
    return QTextBrowser::loadResource(type, name);
}

HelpMenu::HelpMenu(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_HelpMenu)
{
    ui->setupUi(this);
    hide();
    setStyleSheet(QLatin1String(dockStyleSheet) + QLatin1String(tabsStyleSheet));

    // A read-only install folder refuses the folder; the missing collection
    // is reported below and the panel is built all the same.
    const QString installed = collectionPath();
    const QString helpDir = QFileInfo(installed).path();
    if (!QFileInfo(helpDir).isDir())
        QDir().mkdir(helpDir);

    // The engine works on the user's copy and writes into it. It would create
    // an empty collection where none is; without a copy it gets no file at all.
    const QString copy = HelpCollectionCopy::userPath();
    collectionFound = HelpCollectionCopy::bringUpToDate(installed, copy);
    helpEngine = new QHelpEngine(collectionFound ? copy : QString(), this);
    if (!collectionFound || !helpEngine->setupData()) {
        collectionFound = false;
        APP_TRACE(lcHelp) << "[ * ] ERROR/HELP: index.qhc not found";
    }

    auto* tabs = new QTabWidget;
    tabs->addTab(helpEngine->contentWidget(), tr("Contents"));
    tabs->addTab(helpEngine->indexWidget(), tr("Index"));

    browser = new HelpBrowser(helpEngine, nullptr);
    // Without a collection there is no page to open, and the engine is left
    // untouched: the line above is all that is reported.
    if (collectionFound)
        browser->setSource(startPage());

    connect(helpEngine->contentWidget(), &QHelpContentWidget::activated, this, &HelpMenu::testSlot);
    connect(helpEngine->indexWidget(), &QHelpIndexWidget::clicked, this, &HelpMenu::onIndexClick);
    connect(helpEngine->contentWidget(), &QHelpContentWidget::clicked, this, &HelpMenu::onContentClick);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(tabs);
    splitter->addWidget(browser);
    setWidget(splitter);
    // The box takes the panel's tab rules as its own: a tab bar polished
    // before it reached the panel keeps the plain font and tab sizes.
    tabs->setStyleSheet(QLatin1String(tabsStyleSheet));
    // Both tabs always show, in the sheets that reach them.
    new TabRoom(tabs, tabsWidth);

    setMinimumWidth(800);
}

// A provider thread still at work would use the engine after it is freed.
// One that outlasts the bound keeps its engine: left, not freed under it.
HelpMenu::~HelpMenu()
{
    const QDeadlineTimer deadline(engineThreadsLimitMs);
    bool ended = true;
    for (QThread* provider : engineThreads())
        ended = provider->wait(deadline) && ended;
    // Where no thread was found, at least until the models read as done.
    while (engineBusy() && !deadline.hasExpired())
        QThread::msleep(1);
    if (!ended || engineBusy())
        helpEngine->setParent(nullptr);
}

bool HelpMenu::engineBusy() const
{
    return helpEngine->contentModel()->isCreatingContents() || helpEngine->indexModel()->isCreatingIndex();
}

// The models' providers are threads of the engine's own data, the parent of
// both models. A provider reads as no longer creating as soon as it begins
// to finish, while it still posts its end to its model; only its own end is
// safe.
QList<QThread*> HelpMenu::engineThreads() const
{
    // The model's own parent(index) hides QObject's.
    const QObject* engineData = static_cast<QObject*>(helpEngine->contentModel())->parent();
    if (!engineData)
        return {};
    return engineData->findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly);
}

QString HelpMenu::collectionPath()
{
    return HelpCollectionCopy::installedPath();
}

QUrl HelpMenu::startPage()
{
    QUrl url;
    url.setScheme(QStringLiteral("qthelp"));
    url.setHost(QStringLiteral(TARNWICK_HELP_NAMESPACE));
    url.setPath(QStringLiteral("/" TARNWICK_HELP_FOLDER "/index.html"));
    return url;
}

void HelpMenu::setFilter(const QString& name)
{
    currentFilter = name;
    if (!collectionFound)
        return;
    {
        // The engine applies its own current filter once after set-up; it
        // must be this one, or that late pass would show every model's pages.
        // Quiet, so that the change itself starts no further pass.
        const QSignalBlocker quiet(helpEngine);
        helpEngine->setCurrentFilter(name);
    }
    helpEngine->contentModel()->createContents(name);
    helpEngine->indexModel()->createIndex(name);
}

void HelpMenu::testSlot(const QModelIndex& testIndex)
{
    openContentsEntry(testIndex);
}

void HelpMenu::onContentClick(const QModelIndex& testIndex)
{
    openContentsEntry(testIndex);
}

void HelpMenu::openContentsEntry(const QModelIndex& index)
{
    if (!collectionFound)
        return;
    const QHelpContentItem* item = helpEngine->contentModel()->contentItemAt(index);
    if (item)
        browser->setSource(item->url());
}

void HelpMenu::onIndexClick(const QModelIndex& testIndex)
{
    if (!collectionFound)
        return;
    const QString keyword = helpEngine->indexModel()->data(testIndex, Qt::DisplayRole).toString();
    QList<QHelpLink> links = helpEngine->documentsForKeyword(keyword, currentFilter);
    std::stable_sort(links.begin(), links.end(),
        [](const QHelpLink& a, const QHelpLink& b) { return a.title < b.title; });
    if (!links.isEmpty())
        browser->setSource(links.first().url);
}
