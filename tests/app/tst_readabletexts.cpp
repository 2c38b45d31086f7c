#include "app/AppShell.h"
#include "app/ExitWarning.h"
#include "app/HelpMenu.h"
#include "app/MainWindow.h"
#include "app/PrefWidget.h"
#include "control/Meter.h"
#include "link/PortEnumerator.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataSetViewer.h"
#include "ui/DataTable.h"
#include "ui/DataView.h"
#include "ui/MeterGui.h"
#include "ui/MeterList.h"
#include "ui/MeterTreeView.h"
#include "ui/NumDisplay.h"
#include "ui/PlotControls.h"
#include "ui/TextRoom.h"

#include <qwt_text_label.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>

namespace {

// The main window's least width with a meter docked, and with the help
// panel (800 px of its own) shown as well: grown texts must not widen it.
constexpr int connectedWindowWidth = 1434;
constexpr int withHelpWindowWidth = 1472;
constexpr int desktopPoints = 9;
const int connectTimeoutMs = 60000;

// Where a widget sits, for the failure text.
QString nameOf(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
        if (w->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

// The part of the widget's width its ancestors cut away.
int clippedWidth(const QWidget* widget)
{
    QRect visible = widget->rect();
    QPoint offset;
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        visible &= w->parentWidget()->rect().translated(-offset);
    }
    return visible.isEmpty() ? widget->width() : widget->width() - visible.width();
}

bool shownInWindow(const QWidget* widget)
{
    if (!widget->isVisible())
        return false;
    return clippedWidth(widget) < widget->width();
}

int textWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.size(Qt::TextShowMnemonic, line).width());
    return widest;
}

// A text and the room its widget gives it, in pixels.
struct Room
{
    QString text;
    int needed = 0;
    int room = 0;
};

QList<Room> labelRoom(const QLabel* label)
{
    if (label->text().isEmpty() || label->wordWrap() || !label->pixmap(Qt::ReturnByValue).isNull())
        return {};
    const QFontMetrics metrics(label->font());
    int needed = 0;
    if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        needed = qCeil(document.idealWidth());
    } else {
        needed = textWidth(metrics, label->text());
    }
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const int room = label->contentsRect().width() - 2 * label->margin() - indent;
    return { { label->text(), needed, room } };
}

QStyleOptionButton buttonOption(const QAbstractButton* button, bool withText)
{
    QStyleOptionButton option = TextRoom::buttonOption(button);
    if (withText)
        option.text = button->text();
    return option;
}

int iconWidth(const QAbstractButton* button)
{
    return button->icon().isNull() ? 0 : button->iconSize().width() + 4;
}

QList<Room> buttonRoom(const QAbstractButton* button)
{
    if (button->text().isEmpty())
        return {};
    QStyle* style = button->style();
    const int needed = textWidth(QFontMetrics(button->font()), button->text()) + iconWidth(button);
    const QStyleOptionButton option = buttonOption(button, true);
    if (qobject_cast<const QCheckBox*>(button))
        return { { button->text(), needed, style->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width() } };
    if (qobject_cast<const QRadioButton*>(button))
        return { { button->text(), needed,
                   style->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width() } };
    if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        // An arrow or an icon alone hides the text.
        if (tool->arrowType() != Qt::NoArrow
            || (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
            return {};
        QStyleOptionToolButton toolOption;
        toolOption.initFrom(tool);
        toolOption.toolButtonStyle = Qt::ToolButtonTextOnly;
        const QSize frame = style->sizeFromContents(QStyle::CT_ToolButton, &toolOption, QSize(0, 0), tool);
        return { { button->text(), textWidth(QFontMetrics(button->font()), button->text()),
                   tool->width() - frame.width() } };
    }
    // A push button's frame and margins, without the least width some
    // styles give any button with a text.
    const QStyleOptionButton empty = buttonOption(button, false);
    const QSize frame = style->sizeFromContents(QStyle::CT_PushButton, &empty, QSize(0, 0), button);
    return { { button->text(), needed, button->width() - frame.width() } };
}

// Every entry of a list box must fit when it is the one shown, between the
// ends of its text field less the pixel the label keeps from each. A sheet
// that does not restyle the label leaves it to the application's style, in
// that style's field: the narrower of the two counts.
QList<Room> comboRoom(const QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    option.iconSize = box->iconSize();
    int field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
    field = qMin(field, QApplication::style()
                            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                            .width());
    const QFontMetrics metrics(box->font());
    QList<Room> rooms;
    for (int i = 0; i < box->count(); ++i) {
        const int icon = box->itemIcon(i).isNull() ? 0 : box->iconSize().width() + 4;
        rooms.append({ box->itemText(i), metrics.horizontalAdvance(box->itemText(i)) + icon, field - 2 });
    }
    return rooms;
}

QList<Room> tabRoom(const QTabBar* bar)
{
    QList<Room> rooms;
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = bar->tabText(i);
        option.shape = bar->shape();
        option.iconSize = bar->iconSize();
        option.icon = bar->tabIcon(i);
        option.documentMode = bar->documentMode();
        const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        rooms.append({ option.text, textWidth(metrics, option.text), text.width() });
    }
    return rooms;
}

QList<Room> groupRoom(const QGroupBox* group)
{
    if (group->title().isEmpty())
        return {};
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    if (group->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The label's rectangle is sized to the text; the box itself bounds it.
    const int room = qMin(label.width(), group->contentsRect().width());
    return { { group->title(), textWidth(QFontMetrics(group->font()), group->title()), room } };
}

QList<Room> dockRoom(const QDockWidget* dock)
{
    if (dock->titleBarWidget() || dock->windowTitle().isEmpty())
        return {};
    QStyleOptionDockWidget option;
    option.initFrom(dock);
    option.title = dock->windowTitle();
    option.closable = dock->features() & QDockWidget::DockWidgetClosable;
    option.movable = dock->features() & QDockWidget::DockWidgetMovable;
    option.floatable = dock->features() & QDockWidget::DockWidgetFloatable;
    const int frame = dock->isFloating() ? dock->style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, dock) : 0;
    const QFontMetrics metrics(dock->font());
    const int titleHeight = metrics.height() + 2 * dock->style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, dock);
    option.rect = QRect(frame, frame, dock->width() - 2 * frame, titleHeight);
    const QRect text = dock->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, dock);
    return { { option.title, textWidth(metrics, option.title), text.width() } };
}

// A text box that shows a fixed text, as a label does.
QList<Room> textBoxRoom(const QTextEdit* box)
{
    if (!box->isReadOnly() || box->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        || box->toPlainText().trimmed().isEmpty())
        return {};
    QTextDocument* document = box->document();
    const int needed = qCeil(document->idealWidth());
    return { { box->toPlainText(), needed, box->viewport()->width() } };
}

QList<Room> qwtLabelRoom(const QwtTextLabel* label)
{
    if (label->text().isEmpty())
        return {};
    const int needed = qCeil(label->text().textSize(label->font()).width());
    return { { label->text().text(), needed, label->textRect().width() } };
}

QList<Room> roomsOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return labelRoom(label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return buttonRoom(button);
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return comboRoom(box);
    if (const auto* bar = qobject_cast<const QTabBar*>(widget))
        return tabRoom(bar);
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return groupRoom(group);
    if (const auto* dock = qobject_cast<const QDockWidget*>(widget))
        return dockRoom(dock);
    if (const auto* box = qobject_cast<const QTextEdit*>(widget))
        return textBoxRoom(box);
    if (const auto* label = qobject_cast<const QwtTextLabel*>(widget))
        return qwtLabelRoom(label);
    return {};
}

// Every visible text in the window that its widget cuts, and every tab bar
// that needs its scroll buttons, one line each.
QStringList unreadableTexts(const QWidget* window)
{
    QStringList faults;
    QList<const QWidget*> widgets { window };
    for (const QWidget* child : window->findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* widget : widgets) {
        if (!shownInWindow(widget))
            continue;
        const int clipped = clippedWidth(widget);
        for (const Room& room : roomsOf(widget)) {
            if (room.needed > room.room - clipped)
                faults.append(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                  .arg(nameOf(widget), room.text)
                                  .arg(room.needed)
                                  .arg(room.room - clipped));
        }
        if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            for (const QToolButton* scroll : bar->findChildren<QToolButton*>()) {
                if (scroll->isVisible())
                    faults.append(QStringLiteral("%1: the tabs need %2 px, have %3")
                                      .arg(nameOf(bar))
                                      .arg(bar->sizeHint().width())
                                      .arg(bar->width()));
            }
        }
    }
    faults.removeDuplicates();
    return faults;
}

// The font the platform gives, and the one a desktop session gives.
void fontRows()
{
    QTest::addColumn<int>("points");
    QTest::newRow("platform font") << 0;
    QTest::newRow("9 pt") << desktopPoints;
}

QString shotName(const QString& form, int points)
{
    return QStringLiteral("texts-%1-%2").arg(form, points ? QString::number(points) : QStringLiteral("default"));
}

// A three-axis gaussmeter that keeps data sets: every panel is docked.
MeterModel gaussmeter()
{
    MeterModel model = MeterModels::threeAxisGaussmeter();
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

MeterModel batteryMeter()
{
    MeterModel model = MeterModels::batteryImpedanceMeter();
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

} // namespace

// Every form and panel with the installed fonts and the application's stand-ins,
// at its own default size, with the platform's font and with 9 pt: no visible
// text is cut and no tab bar scrolls.
class ReadableTextsTest : public QObject
{
    Q_OBJECT

    QFont platformFont;
    QTemporaryDir folder;
    QString savedCurrent;

    void useFont(int points)
    {
        QFont font = platformFont;
        if (points > 0)
            font.setPointSize(points);
        QApplication::setFont(font);
    }

    // Shown at its own size, checked, and grabbed for a person to look at.
    void check(QWidget& window, const QString& form, int points)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QVERIFY(!saveScreenshot(window, shotName(form, points)).isEmpty());
        const QStringList faults = unreadableTexts(&window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
        platformFont = QApplication::font();
        qInfo() << "platform font" << platformFont.family() << platformFont.pointSize();
        QVERIFY(folder.isValid());
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void cleanup() { QApplication::setFont(platformFont); }

    void forms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("points");
        const QStringList forms { "PrefWidget", "ExitWarning", "HelpMenu", "DataView", "MeterList", "DataSetViewer",
                                  "DataPlotWidget", "PlotControls", "ControlWidget", "NumDisplay", "MeterTreeView",
                                  "DataManagerWidget", "DataTable", "MainWindow" };
        for (const QString& form : forms) {
            QTest::addRow("%s platform font", qPrintable(form)) << form << 0;
            QTest::addRow("%s 9 pt", qPrintable(form)) << form << desktopPoints;
        }
    }
    void forms()
    {
        QFETCH(QString, form);
        QFETCH(int, points);
        useFont(points);
        const std::map<QString, std::function<QWidget*()>> makers {
            { "PrefWidget", [] { return new PrefWidget; } },
            { "ExitWarning", [] { return new ExitWarning; } },
            { "HelpMenu", [] { return new HelpMenu; } },
            { "DataView", [] { return new DataView; } },
            { "MeterList", [] { return new MeterList; } },
            { "DataSetViewer", [] { return new DataSetViewer; } },
            { "DataPlotWidget", [] { return new DataPlotWidget; } },
            { "PlotControls", [] { return new PlotControls; } },
            { "ControlWidget", [] { return new ControlWidget; } },
            { "NumDisplay", [] { return new NumDisplay(0); } },
            { "MeterTreeView", [] { return new MeterTreeView; } },
            { "DataManagerWidget", [] { return new DataManagerWidget; } },
            { "DataTable", [] { return new DataTable; } },
            { "MainWindow", [] { return new MainWindow(0, 1, 0); } },
        };
        std::unique_ptr<QWidget> window(makers.at(form)());
        check(*window, form, points);
    }

    // The control panel while a new period, then a new range, is on its way
    // to the meter: the list shows "Updating Meter..." in its small font.
    void controlPanelUpdating_data() { fontRows(); }
    void controlPanelUpdating()
    {
        QFETCH(int, points);
        useFont(points);
        QWidget frame;
        auto* panel = new ControlWidget(&frame);
        panel->setMeterName(QStringLiteral("KTR"));
        panel->setAvblFreqs({ QStringLiteral("0.1 s"), QStringLiteral("0.2 s"), QStringLiteral("0.5 s"),
                              QStringLiteral("1 s"), QStringLiteral("2 s"), QStringLiteral("5 s") });
        panel->setAdcSettingsList({ QStringLiteral("\u00b1200.00 (gauss)"), QStringLiteral("\u00b12000.0 (gauss)"),
                                    QStringLiteral("\u00b120000 (gauss)") });
        panel->setFreq(1.0f);
        panel->setAdcSetting(1);
        panel->show();
        frame.resize(panel->size());
        panel->on_streamFreqComboBox_activated(2);
        check(frame, QStringLiteral("control-updating-period"), points);
        panel->setFreq(0.5f);
        panel->on_adcSettingsComboBox_activated(2);
        check(frame, QStringLiteral("control-updating-range"), points);
    }

    // Each kind of unit the meters report, at the size its length gives it,
    // beside the widest value and an over-range peak.
    void numericDisplayUnits_data()
    {
        QTest::addColumn<QString>("unit");
        for (const char* unit : { "G", "mG", "mT", "V", "mOhm", "ions/cc" })
            QTest::newRow(unit) << QString(unit);
    }
    void numericDisplayUnits()
    {
        QFETCH(QString, unit);
        NumDisplay display(0);
        display.setAxisLabel(QStringLiteral("Impedance (") + unit + QLatin1Char(')'));
        display.setUnits(unit);
        display.setFieldType(QStringLiteral("DC"));
        display.setValue(QStringLiteral("-8888.888"));
        display.onPeakReceived(QStringLiteral("-1----.--"));
        check(display, QStringLiteral("unit-") + QString(unit).replace(QLatin1Char('/'), QLatin1Char('_')), 0);
    }

    // The application as a user sees it with a meter docked: the window with
    // every panel of the meter, then with the help shown, the preferences and
    // the exit question. The window gets no wider for the texts.
    void connectedApplication_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("points");
        for (const char* model : { "gaussmeter", "battery" }) {
            QTest::addRow("%s platform font", model) << QString(model) << 0;
            QTest::addRow("%s 9 pt", model) << QString(model) << desktopPoints;
        }
    }
    void connectedApplication()
    {
        QFETCH(QString, model);
        QFETCH(int, points);
        useFont(points);
        resetSerialLinkState();
        Meter::resetSharedState();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer"))
            .removeRecursively();

        EmulatedMeter em;
        (model == QLatin1String("gaussmeter") ? gaussmeter() : batteryMeter()).installInto(em);
        const QList<PortCandidate> candidates { { em.portPath(), QStringLiteral("FTDI") } };
        PortEnumerator::setSource([candidates] { return candidates; });
        AppShell shell;
        shell.show();
        MainWindow* window = shell.window();
        QTRY_VERIFY2_WITH_TIMEOUT(window->meters().size() == 1 && window->statusText() == QStringLiteral("Ready"),
                                  qPrintable(QStringLiteral("%1 meters, status \"%2\"")
                                                 .arg(window->meters().size())
                                                 .arg(window->statusText())),
                                  connectTimeoutMs);
        PortEnumerator::setSource({});
        // At its least width, where the texts have the least room.
        window->showNormal();
        window->resize(window->minimumSizeHint().expandedTo(QSize(0, 800)));
        QCoreApplication::processEvents();
        qInfo() << "least width connected" << window->minimumSizeHint().width();
        QVERIFY(window->minimumSizeHint().width() <= connectedWindowWidth);
        check(*window, QStringLiteral("connected-") + model, points);

        window->findChild<QAction*>(QStringLiteral("action_Help_Topics"))->trigger();
        QCoreApplication::processEvents();
        window->resize(window->minimumSizeHint().expandedTo(QSize(0, 800)));
        QCoreApplication::processEvents();
        qInfo() << "least width with help" << window->minimumSizeHint().width();
        QVERIFY(window->minimumSizeHint().width() <= withHelpWindowWidth);
        check(*window, QStringLiteral("help-") + model, points);

        window->findChild<QAction*>(QStringLiteral("action_Preferences"))->trigger();
        check(*window->preferences(), QStringLiteral("preferences-") + model, points);
        window->preferences()->hide();

        window->findChild<QAction*>(QStringLiteral("action_Exit"))->trigger();
        check(*window->exitQuestion(), QStringLiteral("exit-") + model, points);
        window->exitQuestion()->hide();
    }
};

TARNWICK_TEST_MAIN(ReadableTextsTest)
#include "tst_readabletexts.moc"
