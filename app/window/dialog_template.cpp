#include "app/window/dialog_template.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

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
// Which control of its template a widget is, counted from 0.
constexpr const char* TEMPLATE_INDEX = "templateIndex";
constexpr const char* LATIN_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int LATIN_LETTER_COUNT = 52;
// The standard icon size of a window system: SM_CXICON × SM_CYICON.
constexpr int ICON_SIZE = 32;
// A sunken field keeps its text off the frame by this many pixels.
constexpr int SUNKEN_TEXT_INDENT = 2;
// A button's caption keeps this many pixels clear of each side: room for
// the frame a style draws and its focus mark.
constexpr int BUTTON_TEXT_MARGIN = 3;
// The units grow at most to this many times the font's own: a text that
// still does not fit then is cut rather than the window made huge.
constexpr int MOST_WIDENING = 2;

// Rounds value × base / divisor to the nearest integer (all positive).
int Scaled(int value, int base, int divisor)
{
    // Adding half the divisor first makes the division round: 10 × 7 / 4 is 17.5 and gives 72 / 4
    // = 18.
    return (value * base + divisor / 2) / divisor;
}

QLabel* NewStatic(QWidget& parent, const QString& text, Qt::Alignment alignment, bool wordWrap)
{
    auto* label = new QLabel(text, &parent);
    // Keeps Qt from reading a text with tags in it as rich text.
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
    // An icon's position scales with the font but its size does not, so that the frame fits the
    // pixmap.
    if (control.kind == ControlKind::Icon)
        return QRect(units.ToPixelsX(control.x), units.ToPixelsY(control.y), ICON_SIZE, ICON_SIZE);
    return units.ToPixels(control.x, control.y, control.cx, control.cy);
}

// True when WIDGET's text, as a control of KIND, is not cut in RECT. A
// wrapped label may take as many lines as the rectangle is high (one at
// least: a row of the template is a line high). Its lines are counted, not
// its pixels: at some sizes a line of Cyrillic capitals is laid out a pixel
// higher than the font's line, which no widening gives back.
bool TextFits(const QWidget& widget, ControlKind kind, const QRect& rect)
{
    const QFontMetrics metrics(widget.font());
    switch (kind) {
    case ControlKind::Label: {
        const QString text = static_cast<const QLabel&>(widget).text();
        const QRect needed = metrics.boundingRect(QRect(0, 0, rect.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        const int lineSpacing = metrics.lineSpacing();
        return needed.width() <= rect.width() && needed.height() / lineSpacing <= std::max(rect.height() / lineSpacing, 1);
    }
    case ControlKind::Text:
        return metrics.horizontalAdvance(static_cast<const QLabel&>(widget).text()) <= rect.width();
    case ControlKind::SunkenText: {
        const auto& field = static_cast<const QLabel&>(widget);
        return metrics.horizontalAdvance(field.text()) + 2 * (field.frameWidth() + field.indent()) <= rect.width();
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
        const QString caption = static_cast<const QPushButton&>(widget).text().remove('&');
        return metrics.horizontalAdvance(caption) + 2 * BUTTON_TEXT_MARGIN <= rect.width();
    }
    case ControlKind::Edit:
    case ControlKind::Icon:
        break;
    }
    return true;
}

// The template's controls of DIALOG, each with its row of the template.
std::vector<std::pair<QWidget*, const ControlTemplate*>> TemplateControls(const QDialog& dialog,
                                                                          const DialogTemplate& dialogTemplate)
{
    std::vector<std::pair<QWidget*, const ControlTemplate*>> controls;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant index = child->property(TEMPLATE_INDEX);
        if (index.isValid() && index.toUInt() < dialogTemplate.controls.size())
            controls.emplace_back(child, &dialogTemplate.controls[index.toUInt()]);
    }
    return controls;
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average letter width, rounded: an alphabet 390 pixels wide gives (390 + 26) / 52 = 8.
    m_nBaseX = Scaled(metrics.horizontalAdvance(QString::fromLatin1(LATIN_LETTERS)), 1, LATIN_LETTER_COUNT);
    m_nBaseY = metrics.height();
}

CDialogUnits CDialogUnits::Wider() const
{
    return CDialogUnits(m_nBaseX + 1, m_nBaseY);
}

int CDialogUnits::ToPixelsX(int x) const
{
    // A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the
    // font's height. With a base of 8, x = 165 becomes 330 pixels.
    return Scaled(x, m_nBaseX, 4);
}

int CDialogUnits::ToPixelsY(int y) const
{
    return Scaled(y, m_nBaseY, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    // Sizes are scaled apart from positions, so controls of equal size stay equal wherever they
    // stand.
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

// DejaVu Sans Condensed has every Latin and Cyrillic letter and is narrow
// enough for the Russian labels in the widths the templates give them.
QFont DialogFont(int nPointSize)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"), nPointSize);
    // Leads Qt to another sans serif face when the named family is not installed.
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
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
        const ControlTemplate& control = dialogTemplate.controls[i];
        QWidget* widget = NewControl(dialog, control, icon, dialogTemplate.context);
        widget->setProperty(CONTROL_ID, control.nId);
        widget->setProperty(TEMPLATE_INDEX, static_cast<uint>(i));
    }
    PlaceTemplateControls(dialog, dialogTemplate);
}

CDialogUnits PlaceTemplateControls(QDialog& dialog, const DialogTemplate& dialogTemplate)
{
    const auto controls = TemplateControls(dialog, dialogTemplate);
    const auto allFit = [&controls](const CDialogUnits& units) {
        return std::all_of(controls.begin(), controls.end(), [&units](const auto& control) {
            return TextFits(*control.first, control.second->kind, ControlRect(units, *control.second));
        });
    };
    const CDialogUnits fontUnits(dialog.font());
    CDialogUnits units = fontUnits;
    while (!allFit(units) && units.ToPixelsX(4) < MOST_WIDENING * fontUnits.ToPixelsX(4))
        units = units.Wider();
    dialog.setFixedSize(units.ToPixelsX(dialogTemplate.cx), units.ToPixelsY(dialogTemplate.cy));
    for (const auto& [widget, control] : controls)
        widget->setGeometry(ControlRect(units, *control));
    return units;
}

QWidget* GetDlgItem(const QWidget& dialog, int nId)
{
    // Several controls may share this id, as in the About box, so it cannot pick out one.
    if (nId == IDC_STATIC)
        return nullptr;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant id = child->property(CONTROL_ID);
        // A child without the property would convert to 0 and pass for a control with id 0.
        if (id.isValid() && id.toInt() == nId)
            return child;
    }
    return nullptr;
}
