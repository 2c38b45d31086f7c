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

#include <qwt_plot.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text_engine.h>
#include <qwt_text_label.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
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

// Where the letters of a text are drawn, in the coordinates of its window.
struct Ink
{
    QString text;
    QRect rect;
    const QWidget* drawnIn = nullptr;   // the widget whose area shows them
};

// The part of the widget its ancestors leave visible, in its window's coordinates.
QRect visibleRect(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return visible;
}

// Each line of a fixed text box.
QList<Ink> textBoxInk(const QTextEdit* box)
{
    if (textBoxRoom(box).isEmpty())
        return {};
    const QTextDocument* document = box->document();
    const QPoint scrolled(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
    const QFontMetrics metrics(box->font());
    QList<Ink> inks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QPointF at = document->documentLayout()->blockBoundingRect(block).topLeft() - scrolled;
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString text = block.text().mid(line.textStart(), line.textLength());
            if (text.trimmed().isEmpty())
                continue;
            const QPoint baseline = (at + QPointF(line.naturalTextRect().x(), line.y() + line.ascent())).toPoint();
            const QRect letters = metrics.tightBoundingRect(text).translated(baseline);
            inks.append({ text, QRect(box->viewport()->mapTo(box->window(), letters.topLeft()), letters.size()),
                          box->viewport() });
        }
    }
    return inks;
}

// Each tick label of a scale, as its draw centres it in the label's box.
QList<Ink> scaleInk(const QwtScaleWidget* scale)
{
    const QwtScaleDraw* draw = scale->scaleDraw();
    if (!draw->hasComponent(QwtAbstractScaleDraw::Labels))
        return {};
    const QFont font = scale->font();
    const QFontMetrics metrics(font);
    QList<Ink> inks;
    for (const double value : draw->scaleDiv().ticks(QwtScaleDiv::MajorTick)) {
        if (!draw->scaleDiv().contains(value))
            continue;
        const QString text = draw->label(value).text();
        if (text.isEmpty())
            continue;
        // The box holds the digits alone: the engine's margins leave out the
        // font's room above them and its descent.
        const QRect box = draw->boundingLabelRect(font, value);
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        QwtText::textEngine(text, QwtText::PlainText)->textMargins(font, text, left, right, top, bottom);
        const QPoint baseline(box.x() + (box.width() - metrics.horizontalAdvance(text)) / 2,
                              box.y() + qRound(metrics.ascent() - top));
        const QRect letters = metrics.tightBoundingRect(text).translated(baseline);
        inks.append({ text, QRect(scale->mapTo(scale->window(), letters.topLeft()), letters.size()), scale });
    }
    return inks;
}

QList<Ink> inkOf(const QWidget* widget)
{
    if (const auto* box = qobject_cast<const QTextEdit*>(widget))
        return textBoxInk(box);
    if (const auto* scale = qobject_cast<const QwtScaleWidget*>(widget))
        return scaleInk(scale);
    return {};
}

// Whether upper is painted after lower, over it: neither holds the other,
// and upper's branch comes later among the children where the two part.
bool paintedOver(const QWidget* upper, const QWidget* lower)
{
    QList<const QWidget*> lowerChain;
    for (const QWidget* w = lower; w; w = w->parentWidget())
        lowerChain.prepend(w);
    QList<const QWidget*> upperChain;
    for (const QWidget* w = upper; w; w = w->parentWidget())
        upperChain.prepend(w);
    int i = 0;
    while (i < lowerChain.size() && i < upperChain.size() && lowerChain.at(i) == upperChain.at(i))
        ++i;
    if (i == 0 || i >= lowerChain.size() || i >= upperChain.size())
        return false;
    const QObjectList& siblings = lowerChain.at(i - 1)->children();
    return siblings.indexOf(const_cast<QWidget*>(upperChain.at(i)))
        > siblings.indexOf(const_cast<QWidget*>(lowerChain.at(i)));
}

// Every text of the window whose letters its widget's area cuts off at the
// top or the bottom, or that a widget painted over it hides, one line each.
QStringList hiddenLetters(const QList<const QWidget*>& widgets)
{
    QStringList faults;
    for (const QWidget* widget : widgets) {
        if (!shownInWindow(widget))
            continue;
        for (const Ink& ink : inkOf(widget)) {
            // Across, the room checks measure it; here the letters' height.
            const QRect area = visibleRect(ink.drawnIn);
            if (ink.rect.top() < area.top() || ink.rect.bottom() > area.bottom())
                faults.append(QStringLiteral("%1: \"%2\" is cut: its letters at (%3, %4) %5 x %6, its area (%7, %8) %9 x %10")
                                  .arg(nameOf(widget), ink.text)
                                  .arg(ink.rect.x()).arg(ink.rect.y()).arg(ink.rect.width()).arg(ink.rect.height())
                                  .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));
            for (const QWidget* other : widgets) {
                if (other == widget || !other->isVisible() || !other->autoFillBackground()
                    || !paintedOver(other, ink.drawnIn))
                    continue;
                if (visibleRect(other).intersects(ink.rect & area))
                    faults.append(QStringLiteral("%1: \"%2\" is hidden by %3").arg(nameOf(widget), ink.text, nameOf(other)));
            }
        }
    }
    return faults;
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
    faults += hiddenLetters(widgets);
    faults.removeDuplicates();
    return faults;
}

// Whether the list draws the entry whole in a row of this width: the row
// shows what one far wider shows there (no text elided or cut).
bool drawnWhole(const QAbstractItemView* list, const QModelIndex& index, int width)
{
    const int height = list->visualRect(index).height();
    const auto drawn = [&](int rowWidth) {
        QImage image(rowWidth, height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = QRect(0, 0, rowWidth, height);
        list->itemDelegate()->paint(&painter, option, index);
        painter.end();
        return image.copy(0, 0, width, height);
    };
    return drawn(width) == drawn(width + 1000);
}

// Every entry of the box's open list that its row does not show whole, one line each.
QStringList unreadableListEntries(QComboBox* box)
{
    box->showPopup();
    QCoreApplication::processEvents();
    const QAbstractItemView* list = box->view();
    QStringList faults;
    for (int row = 0; row < box->count(); ++row) {
        const QModelIndex index = list->model()->index(row, box->modelColumn(), list->rootIndex());
        const int room = qMin(list->visualRect(index).width(), list->viewport()->width());
        if (!drawnWhole(list, index, room))
            faults.append(QStringLiteral("%1: \"%2\" is not drawn whole in the open list, %3 px wide")
                              .arg(nameOf(box), box->itemText(row))
                              .arg(room));
    }
    box->hidePopup();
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

// Its impedance in "Milliohms", the unit's long name.
MeterModel batteryMeter()
{
    MeterModel model = MeterModels::batteryImpedanceMeter();
    model.propertyText.replace(":TRACK_TIME", "");
    model.propertyText.replace("Impedance (mOhm)", "Impedance (Milliohms)");
    return model;
}

// The meter models of the connected application's rows.
MeterModel modelNamed(const QString& name)
{
    if (name == QLatin1String("gaussmeter"))
        return gaussmeter();
    if (name == QLatin1String("battery"))
        return batteryMeter();
    return MeterModels::ionCounter();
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
        for (const char* unit : { "G", "mG", "mT", "V", "mOhm", "ions/cc", "Milliohms", "x10^3 ions/cc" })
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
        for (const char* model : { "gaussmeter", "battery", "ion counter" }) {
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
        modelNamed(model).installInto(em);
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
        for (QComboBox* box : window->findChildren<QComboBox*>(QStringLiteral("adcSettingsComboBox"))) {
            if (box->isVisible()) {
                const QStringList faults = unreadableListEntries(box);
                QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
            }
        }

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
