#pragma once

#include <QLabel>

// A picture that takes no focus and reports a click.
class ClickablePicture : public QLabel
{
    Q_OBJECT
public:
    explicit ClickablePicture(QWidget* parent = nullptr) : QLabel(parent) { setFocusPolicy(Qt::NoFocus); }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
