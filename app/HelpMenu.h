#ifndef TARNWICK_APP_HELPMENU_H
#define TARNWICK_APP_HELPMENU_H

#include <QDockWidget>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include <memory>

class QHelpEngine;
class QThread;
class Ui_HelpMenu;

// The page view of the help panel: pages and their pictures come out of the
// help collection; other URLs load as the text browser loads them.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HelpBrowser(QHelpEngine* helpEngine, QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* helpEngine; // the panel's; not owned
};

// The help panel: the collection "help/index.qhc" beside the program, read
// through the user's copy of it, its contents and index as two tabs on the
// left, the page on the right. The custom filter of a meter model narrows
// contents and index to the general pages and that model's. Built hidden;
// the main window shows it.
class HelpMenu : public QDockWidget
{
    Q_OBJECT
public:
    explicit HelpMenu(QWidget* parent = nullptr);
    ~HelpMenu() override;

    // Rebuilds the contents and then the index under the custom filter
    // called name (a model code such as "PW7"). Both fill in the engine's
    // own thread: contentsCreated and indexCreated tell when they are done.
    void setFilter(const QString& name);
    QString filter() const { return currentFilter; }

    // "<program folder>/help/index.qhc", the installed collection.
    static QString collectionPath();
    // The start page, "index.html" in the collection's own folder.
    static QUrl startPage();

    QHelpEngine* engine() const { return helpEngine; }
    HelpBrowser* pageView() const { return browser; }

public slots:
    void testSlot(const QModelIndex& testIndex);
    void onContentClick(const QModelIndex& testIndex);
    void onIndexClick(const QModelIndex& testIndex);

private:
    void openContentsEntry(const QModelIndex& index);
    // Contents or index still being built.
    bool engineBusy() const;
    // The threads that build them.
    QList<QThread*> engineThreads() const;

    std::unique_ptr<Ui_HelpMenu> ui;
    HelpBrowser* browser = nullptr;
    QHelpEngine* helpEngine = nullptr;
    QString currentFilter;
    bool collectionFound = false;
};

#endif
