#pragma once

#include <QComboBox>

// The mounted file systems a user can browse, the root first.
class DriveList : public QComboBox
{
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // The selected mount point, a path the folder list accepts.
    QString drive() const;
    // Selects the mount point that holds fullPath (the longest one that does).
    bool setDrive(const QString& fullPath);
    // Reads the mounted file systems again, keeping the selection where possible.
    void reloadDrives();

Q_SIGNALS:
    // Every change of the selected drive, by the user or by the program.
    void driveChanged();

protected:
    void showPopup() override;
};
