#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLayout;
class QListWidget;
class QPushButton;
class QWidget;

// Controls as the window uses them, each carrying its control name as its
// object name so tests and the user guide can find it.
QLabel* MakeLabel(const QString& AName, const QString& ACaption);
QLineEdit* MakeEdit(const QString& AName, const QString& APlaceholder = {},
                    const QString& AText = {});
// An edit field whose text is shown as "*" (the mask comes from the window's style).
QLineEdit* MakeMaskedEdit(const QString& AName, const QString& APlaceholder);
QPushButton* MakeButton(const QString& AName, const QString& ACaption);
// The tab's main action: bold caption, fixed size.
QPushButton* MakeActionButton(const QString& AName, const QString& ACaption);
QGroupBox* MakeGroup(const QString& AName, const QString& ACaption);
// A list whose items carry check boxes, all unchecked.
QListWidget* MakeCheckList(const QString& AName, const QStringList& AItems = {});
// A drop-down that also accepts typed text, used exactly as typed.
QComboBox* MakeDropDown(const QString& AName, const QStringList& AItems);
// A bare page for a tab set.
QWidget* MakePage(const QString& AName);
// A tab page holding AContent above a row of its action buttons, left-aligned.
QWidget* MakeActionPage(const QString& AName, QWidget* AContent,
                        std::initializer_list<QPushButton*> AActions);

// Margins and spacing that keep the window's groups within its fixed height.
void UseCompactSpacing(QLayout* ALayout);
