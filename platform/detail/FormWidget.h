#pragma once
// The top-level Qt window of a form: paints the background and the labels,
// and hands window events to the form's handlers.
#include <QSize>
#include <QWidget>

namespace platform {
class Form;
}

namespace platform::detail {

class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);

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

private:
    // Delivers Resize when the client size differs from the one last delivered.
    void clientSizeChanged();

    Form& form_;
    QSize delivered_{-1, -1};
};

}  // namespace platform::detail
