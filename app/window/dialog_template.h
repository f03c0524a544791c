// Dialogs laid out from templates in dialog units, as the program's dialogs
// were designed: a fixed-size window with every control at a fixed place.
#pragma once

#include <span>

#include <QFont>
#include <QRect>

class QDialog;
class QIcon;
class QWidget;

inline constexpr int IDOK = 1;
inline constexpr int IDC_STATIC = -1;

enum class ControlKind {
    Label,          // static text, wrapped at word boundaries
    Text,           // static text on one line, for a value
    SunkenText,     // a value on one line in a sunken frame
    Edit,           // a path the user may type, paste or clear (CPathField)
    Icon,           // the program's icon at its standard size
    Button,
    DefaultButton,  // pressed by Enter; IDOK closes the dialog
};

struct ControlTemplate {
    int nId;
    ControlKind kind;
    const char* text;
    int x;
    int y;
    int cx;
    int cy;
};

struct DialogTemplate {
    int cx;
    int cy;
    int nPointSize;
    const char* caption;
    std::span<const ControlTemplate> controls;
    // Where the translations of the caption and the controls' texts are.
    const char* context;
};

// Dialog units of a font: a horizontal unit is a quarter of the average width
// of the Latin letters, a vertical unit an eighth of the character height;
// pixels are rounded to the nearest.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    int ToPixelsX(int x) const;
    int ToPixelsY(int y) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;
    // The same units with the average letter one pixel wider.
    CDialogUnits Wider() const;

private:
    CDialogUnits(int nBaseX, int nBaseY) : m_nBaseX(nBaseX), m_nBaseY(nBaseY) {}

    int m_nBaseX;
    int m_nBaseY;
};

// The dialogs' font: a narrow sans-serif face of the template's point size.
QFont DialogFont(int nPointSize);

// Gives DIALOG the template's caption, font, icon and fixed size, and creates
// its controls in template order (which is also the tab order); the caption
// and texts are in the window's language. Each control
// carries its id (see GetDlgItem); the IDOK button accepts the dialog. The
// dialog gives the default button the focus when it opens, so Enter presses it.
// The controls are placed as PlaceTemplateControls places them.
void CreateFromTemplate(QDialog& dialog, const DialogTemplate& dialogTemplate, const QIcon& icon);

// Places the template's controls of DIALOG (made by CreateFromTemplate) and
// gives it the template's fixed size, in the dialog units of its font, made
// wider where a control's text as it stands now would be cut at its place:
// the letters of a font of more pixels do not all grow in proportion to the
// average Latin letter the units are measured by (each letter's width is
// rounded to whole pixels). At the template's own size no text needs it and
// every control keeps its place. Returns the units used, for controls placed
// beside the template's.
CDialogUnits PlaceTemplateControls(QDialog& dialog, const DialogTemplate& dialogTemplate);

// The control of DIALOG with id ID, or null; IDC_STATIC finds none.
QWidget* GetDlgItem(const QWidget& dialog, int nId);
