/*
 * Draws a line edit's text shortened in the middle when it does not fit, and leaves other painting
 * to QLineEdit. paintEvent asks ShownText what to show, and ShownText measures the text against
 * TextRoom. paintEvent draws into that same rectangle, so measuring and drawing agree.
 */
#include "app/window/path_field.h"

#include <algorithm>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

namespace {

// Qt's line edit keeps its text this far from the frame on each side.
constexpr int TEXT_MARGIN = 2;

}  // namespace

CPathField::CPathField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
}

QRect CPathField::TextRoom() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // With the room ending at x = 199 and a button at x = 180, the text stops at 180 - 2 = 178.
    QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(TEXT_MARGIN, 0, -TEXT_MARGIN, 0);
    // The clear button sits inside the field, at its right end.
    for (const QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        room.setRight(std::min(room.right(), button->x() - TEXT_MARGIN));
    return room;
}

QString CPathField::ShownText() const
{
    const int width = TextRoom().width();
    if (hasFocus() || fontMetrics().horizontalAdvance(text()) <= width)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, width);
}

void CPathField::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    // Equal strings mean nothing was elided; a focused field lands here too, so the base class
    // draws its cursor and selection.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextRoom(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
