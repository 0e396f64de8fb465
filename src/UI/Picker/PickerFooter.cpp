/*
 * Shows the Accessibility warning and the status line beside a menu button. refresh() copies both
 * states from the model, and the constructor ends with it so the first display is already right.
 * The button only passes its click to the model's onShowMenu. Neither footer nor button accepts
 * the focus, so using the menu button doesn't take it from the field being typed in.
 */
#include "UI/Picker/PickerFooter.h"

#include "UI/Model/PickerModel.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(QWidget *parent, const QColor &color)
{
    QLabel *label = textLabel(parent, QString(), Theme::font(Theme::TextStyle::caption), color);
    // A long status wraps onto more lines instead of asking for a wider footer.
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

}

PickerFooter::PickerFooter(PickerModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    m_warning = plainLabel(this, Theme::orange());
    m_warning->setText(QStringLiteral("⚠︎ Enter only copies. Grant Accessibility (⋯ menu) to paste automatically."));
    m_status = plainLabel(this, Theme::secondary(this));
    lines->addWidget(m_warning);
    lines->addWidget(m_status);
    row->addLayout(lines, 1);

    m_menu = new QToolButton(this);
    m_menu->setText(QStringLiteral("⋯"));
    m_menu->setFont(Theme::font(18, QFont::Bold));
    m_menu->setAutoRaise(true);
    m_menu->setFocusPolicy(Qt::NoFocus);
    m_menu->setToolTip(QStringLiteral("Menu: hotkey, import, Accessibility, Quit"));
    m_menu->setStyleSheet(QStringLiteral("QToolButton { padding: 0 6px; border: none; }"));
    QPalette palette = m_menu->palette();
    palette.setColor(QPalette::ButtonText, Theme::secondary(this));
    m_menu->setPalette(palette);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    connect(m_menu, &QToolButton::clicked, this, [this] {
        // Looked up at each click, so the handler may be set after the footer is built; until then
        // a click does nothing.
        if (m_model.onShowMenu)
            m_model.onShowMenu();
    });
    refresh();
}

void PickerFooter::refresh()
{
    // A hidden label takes no room in the layout, so the status moves up when the warning goes.
    m_warning->setVisible(!m_model.accessibilityOK());
    if (m_status->text() != m_model.status())
        m_status->setText(m_model.status());
}
