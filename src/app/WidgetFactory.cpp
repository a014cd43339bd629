/*
 * Creates the window's controls on the heap with no parent, gives each an object name through
 * Named, and applies the shared settings: buttons that are not auto-default, unchecked check lists
 * and free-text drop-downs. The caller takes ownership by placing the returned widget in a layout
 * or parent. MakeActionPage builds a page from content and action buttons made here.
 */
#include "app/WidgetFactory.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// Returns its argument with its own type, so callers keep the specific widget type while setting
// the name inline.
template <typename TWidget> TWidget* Named(TWidget* AWidget, const QString& AName) {
    AWidget->setObjectName(AName);
    return AWidget;
}

constexpr int ActionButtonWidth = 744;
constexpr int ActionButtonHeight = 32;
} // namespace

QLabel* MakeLabel(const QString& AName, const QString& ACaption) {
    return Named(new QLabel(ACaption), AName);
}

QLineEdit* MakeEdit(const QString& AName, const QString& APlaceholder, const QString& AText) {
    auto* Edit = Named(new QLineEdit(AText), AName);
    Edit->setPlaceholderText(APlaceholder);
    return Edit;
}

QLineEdit* MakeMaskedEdit(const QString& AName, const QString& APlaceholder) {
    QLineEdit* Edit = MakeEdit(AName, APlaceholder);
    Edit->setEchoMode(QLineEdit::Password);
    return Edit;
}

QPushButton* MakeButton(const QString& AName, const QString& ACaption) {
    auto* Button = Named(new QPushButton(ACaption), AName);
    // With autoDefault off, the button does not become the default button that Enter presses when
    // it gets focus.
    Button->setAutoDefault(false);
    return Button;
}

QPushButton* MakeActionButton(const QString& AName, const QString& ACaption) {
    QPushButton* Button = MakeButton(AName, ACaption);
    QFont Bold = Button->font();
    Bold.setBold(true);
    Button->setFont(Bold);
    // A fixed size keeps every action button the same however the page layout stretches.
    Button->setFixedSize(ActionButtonWidth, ActionButtonHeight);
    return Button;
}

QGroupBox* MakeGroup(const QString& AName, const QString& ACaption) {
    return Named(new QGroupBox(ACaption), AName);
}

QListWidget* MakeCheckList(const QString& AName, const QStringList& AItems) {
    auto* List = Named(new QListWidget, AName);
    for (const QString& Text : AItems) {
        // Passing List as parent appends the item and gives the list ownership of it.
        auto* Item = new QListWidgetItem(Text, List);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Unchecked);
    }
    return List;
}

QComboBox* MakeDropDown(const QString& AName, const QStringList& AItems) {
    auto* Combo = Named(new QComboBox, AName);
    Combo->setEditable(true);
    // Typed text is used as typed: no completion rewriting it, no typed text
    // turning into a new item.
    Combo->setCompleter(nullptr);
    Combo->setInsertPolicy(QComboBox::NoInsert);
    Combo->addItems(AItems);
    return Combo;
}

QWidget* MakePage(const QString& AName) {
    return Named(new QWidget, AName);
}

QWidget* MakeActionPage(const QString& AName, QWidget* AContent,
                        std::initializer_list<QPushButton*> AActions) {
    auto* Actions = new QHBoxLayout;
    for (QPushButton* Action : AActions)
        Actions->addWidget(Action);
    // The trailing stretch takes the spare width, which pushes the buttons to the left.
    Actions->addStretch();

    QWidget* Page = MakePage(AName);
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(6, 6, 6, 6);
    // Stretch factor 1 gives the content all the extra height and leaves the button row at its
    // natural height.
    Layout->addWidget(AContent, 1);
    Layout->addLayout(Actions);
    return Page;
}

void UseCompactSpacing(QLayout* ALayout) {
    ALayout->setContentsMargins(8, 4, 8, 6);
    ALayout->setSpacing(4);
}
