#include "platform/HScrollBar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSignalBlocker>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/qt/NativeQt.h"
#include "platform/detail/ScrollRange.h"

namespace platform {

class HScrollBarPrivate {
public:
    int valueAtPress = 0;
    std::vector<QMetaObject::Connection> connections;
};

namespace {

// The bar as the forms run time's bars behave: Left, Up and Page Up move the
// thumb towards the left end (Min), Right, Down and Page Down towards the
// right end (Max), Home and End go to Min and Max; while it has the focus
// its thumb shows a focus rectangle.
class BarWidget : public QScrollBar {
public:
    explicit BarWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A Min above Max turns the bar round: its left end is then Qt's maximum.
        const bool turned = invertedAppearance();
        const auto towardsMin = [turned](SliderAction lower, SliderAction higher) { return turned ? higher : lower; };
        SliderAction action = SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: action = towardsMin(SliderSingleStepSub, SliderSingleStepAdd); break;
        case Qt::Key_Right:
        case Qt::Key_Down: action = towardsMin(SliderSingleStepAdd, SliderSingleStepSub); break;
        case Qt::Key_PageUp: action = towardsMin(SliderPageStepSub, SliderPageStepAdd); break;
        case Qt::Key_PageDown: action = towardsMin(SliderPageStepAdd, SliderPageStepSub); break;
        case Qt::Key_Home: action = towardsMin(SliderToMinimum, SliderToMaximum); break;
        case Qt::Key_End: action = towardsMin(SliderToMaximum, SliderToMinimum); break;
        default: QScrollBar::keyPressEvent(event); return;
        }
        triggerAction(action);
        event->accept();
    }

    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) return;
        // A dotted rectangle inside the thumb, as the run time's bars show
        // their focus (the style draws a focus frame only after a key moved
        // the focus, and then round the whole bar).
        QStyleOptionSlider bar;
        initStyleOption(&bar);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(thumb.adjusted(2, 2, -3, -3));
    }

    void focusInEvent(QFocusEvent* event) override {
        QScrollBar::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QScrollBar::focusOutEvent(event);
        update();
    }
};

QScrollBar* scrollBar(const HScrollBar& bar) { return static_cast<QScrollBar*>(detail::ControlWidget(bar)); }
}  // namespace

HScrollBar::HScrollBar(Container& parent) : Control(parent), d_(std::make_unique<HScrollBarPrivate>()) {
    auto* bar = new BarWidget(detail::WidgetOf(parent));
    bar->setContextMenuPolicy(Qt::NoContextMenu);
    ControlPrivate::of(*this).widget = bar;
    applyRange();
    bar->setSingleStep(smallChange_);
    bar->setPageStep(largeChange_);
    // Changes the user makes: a moving thumb scrolls, anything else changes.
    auto& c = d_->connections;
    c.push_back(QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [this, bar](int) {
        if (bar->isSliderDown()) Deliver([this] { if (scroll_) scroll_(); });
        else Deliver([this] { if (change_) change_(); });
    }));
    c.push_back(QObject::connect(bar, &QAbstractSlider::sliderPressed, bar,
                                 [this, bar] { d_->valueAtPress = bar->value(); }));
    c.push_back(QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this, bar] {
        if (bar->value() != d_->valueAtPress) Deliver([this] { if (change_) change_(); });
    }));
    Attach();
}

HScrollBar::~HScrollBar() {
    for (const auto& connection : d_->connections) QObject::disconnect(connection);
}

Integer HScrollBar::Value() const {
    const QScrollBar* bar = scrollBar(*this);
    return bar ? static_cast<Integer>(bar->value()) : min_;
}

void HScrollBar::SetValue(Integer value) {
    detail::CheckScrollValue(value, min_, max_);
    QScrollBar* bar = scrollBar(*this);
    if (!bar || bar->value() == value) return;
    {
        const QSignalBlocker quiet(bar);
        bar->setValue(value);
    }
    fireChange();
}

void HScrollBar::SetSmallChange(Integer change) {
    detail::CheckScrollStep("SmallChange", change);
    smallChange_ = change;
    if (QScrollBar* bar = scrollBar(*this)) bar->setSingleStep(change);
}

void HScrollBar::SetLargeChange(Integer change) {
    detail::CheckScrollStep("LargeChange", change);
    largeChange_ = change;
    if (QScrollBar* bar = scrollBar(*this)) bar->setPageStep(change);
}

// A Min above Max turns the bar round: Min stays at the left end. A value
// that the new range leaves outside is moved into it, and that is a change.
void HScrollBar::applyRange() {
    QScrollBar* bar = scrollBar(*this);
    if (!bar) return;
    const int before = bar->value();
    {
        const QSignalBlocker quiet(bar);
        bar->setRange(std::min(min_, max_), std::max(min_, max_));
        bar->setInvertedAppearance(min_ > max_);
        bar->setInvertedControls(min_ > max_);
    }
    if (bar->value() != before) fireChange();
}

}  // namespace platform
