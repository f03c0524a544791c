#include "app/window/dialog_template.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include "app/window/path_field.h"

namespace {

constexpr const char* CONTROL_ID = "controlId";
constexpr const char* LATIN_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int LATIN_LETTER_COUNT = 52;
// The standard icon size of a window system: SM_CXICON × SM_CYICON.
constexpr int ICON_SIZE = 32;
// A sunken field keeps its text off the frame by this many pixels.
constexpr int SUNKEN_TEXT_INDENT = 2;

// Rounds value × base / divisor to the nearest integer (all positive).
int Scaled(int value, int base, int divisor)
{
    return (value * base + divisor / 2) / divisor;
}

QLabel* NewStatic(QWidget& parent, const QString& text, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new QLabel(text, &parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setWordWrap(wordWrap);
    return label;
}

QWidget* NewControl(QDialog& dialog, const ControlTemplate& control, const QIcon& icon, const char* context)
{
    const QString text = *control.text ? QCoreApplication::translate(context, control.text) : QString();
    switch (control.kind) {
    case ControlKind::Label:
        return NewStatic(dialog, text, Qt::AlignLeft | Qt::AlignTop, true);
    case ControlKind::Text:
        return NewStatic(dialog, text, Qt::AlignLeft | Qt::AlignTop, false);
    case ControlKind::SunkenText: {
        QLabel* field = NewStatic(dialog, text, Qt::AlignLeft | Qt::AlignVCenter, false);
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        field->setLineWidth(1);
        field->setIndent(SUNKEN_TEXT_INDENT);
        return field;
    }
    case ControlKind::Edit: {
        auto* field = new CPathField(&dialog);
        field->setText(text);
        return field;
    }
    case ControlKind::Icon: {
        QLabel* picture = NewStatic(dialog, QString(), Qt::AlignLeft | Qt::AlignTop, false);
        picture->setPixmap(icon.pixmap(ICON_SIZE, ICON_SIZE));
        return picture;
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, &dialog);
        button->setDefault(control.kind == ControlKind::DefaultButton);
        if (control.nId == IDOK)
            QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        return button;
    }
    }
    return nullptr;
}

QRect ControlRect(const CDialogUnits& units, const ControlTemplate& control)
{
    if (control.kind == ControlKind::Icon)
        return QRect(units.ToPixelsX(control.x), units.ToPixelsY(control.y), ICON_SIZE, ICON_SIZE);
    return units.ToPixels(control.x, control.y, control.cx, control.cy);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    m_nBaseX = Scaled(metrics.horizontalAdvance(QString::fromLatin1(LATIN_LETTERS)), 1, LATIN_LETTER_COUNT);
    m_nBaseY = metrics.height();
}

int CDialogUnits::ToPixelsX(int x) const
{
    return Scaled(x, m_nBaseX, 4);
}

int CDialogUnits::ToPixelsY(int y) const
{
    return Scaled(y, m_nBaseY, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

// DejaVu Sans Condensed has every Latin and Cyrillic letter and is narrow
// enough for the Russian labels in the widths the templates give them.
QFont DialogFont(int nPointSize)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"), nPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void CreateFromTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon)
{
    dialog.setWindowTitle(QCoreApplication::translate(dialogTemplate.context, dialogTemplate.caption));
    dialog.setWindowIcon(icon);
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFont(DialogFont(dialogTemplate.nPointSize));
    const CDialogUnits units(dialog.font());
    dialog.setFixedSize(units.ToPixelsX(dialogTemplate.cx), units.ToPixelsY(dialogTemplate.cy));
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = NewControl(dialog, control, icon, dialogTemplate.context);
        widget->setProperty(CONTROL_ID, control.nId);
        widget->setGeometry(ControlRect(units, control));
    }
}

QWidget* GetDlgItem(const QWidget& dialog, int nId)
{
    if (nId == IDC_STATIC)
        return nullptr;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant id = child->property(CONTROL_ID);
        if (id.isValid() && id.toInt() == nId)
            return child;
    }
    return nullptr;
}
