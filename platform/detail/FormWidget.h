#pragma once
// The top-level Qt window of a form: paints the background and the labels,
// and hands window events to the form's handlers.
#include <QWidget>

namespace platform {
class Form;
}

namespace platform::detail {

class FormWidget : public QWidget {
public:
    explicit FormWidget(Form& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Form& form_;
};

}  // namespace platform::detail
