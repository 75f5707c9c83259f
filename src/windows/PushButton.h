#pragma once

#include <QPushButton>

// A push button of the windows: Enter on it while focused clicks it, as in a dialog.
inline QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& tooltip,
                               const QString& name)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(tooltip);
    button->setObjectName(name);
    button->setAutoDefault(true);
    return button;
}
