#pragma once
// The top-level Qt window of a form: paints the background and the labels,
// and hands window events to the form's handlers.
#include <QSize>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/qt/XRenderLabels.h"

namespace platform {
class Form;
class Label;
}

namespace platform::detail {


class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);
    ~FormWidget() override;

    // On screen the labels are drawn natively when the platform can (X11
    // with RENDER, a form without windowed controls), else with QPainter.
    QPaintEngine* paintEngine() const override;
    // Marks an area for repainting (`by`: the label whose own change it is,
    // if it is one). With the native renderer the areas are collected here
    // and drawn as they are, one update request a paint.
    void Invalidate(const QRect& area, const Label* by = nullptr);
    // Draws the marked areas now (native renderer only).
    void DrawPending();

    // The client size in device pixels; 0 × 0 while minimised.
    QSize ClientSize() const;
    // Notes that the form is told of its present client size (the resize
    // its first showing delivers).
    void ResizeDelivered() { delivered_ = ClientSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Delivers Resize when the client size differs from the one last delivered.
    void clientSizeChanged();
    void paintWithPainter();
    // `exposed`: what the window system asks to be drawn, if anything.
    void drawNatively(const QRegion* exposed);

    Form& form_;
    QSize delivered_{-1, -1};
    std::unique_ptr<XRenderLabels> native_;
    bool nativeTried_ = false;
    std::vector<ChangedArea> pending_;  // areas to draw natively at the next paint
};

}  // namespace platform::detail
