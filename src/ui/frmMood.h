#pragma once
// Mood: the user picks one of six moods; the choice becomes the own mood and reaches the
// directory with a new login.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvex {

class Global;
class IconSet;

class frmMood : public QDialog {
    Q_OBJECT
public:
    // login: sends a login on a new directory connection, which carries the new mood.
    frmMood(Global &global, const IconSet &icons, std::function<void()> login,
            QWidget *parent = nullptr);

    // Takes the selected mood, if any, and closes.
    void ApplyMood();

private:
    Global &m_g;
    std::function<void()> m_login;
    QTreeWidget *lvMood;
    QPushButton *cmdOK;
    QLabel *lblMoods;
};

}  // namespace quorvex
