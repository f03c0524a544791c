// A field that holds a path the user may type, paste or clear. While it has
// no focus, a path wider than the field is shown elided in the middle, so
// that both the folder's start and the file's name are seen; with the focus
// it shows and edits the whole text.
#pragma once

#include <QLineEdit>

class CPathField : public QLineEdit {
public:
    explicit CPathField(QWidget* parent);

    // The text as the field shows it now: the whole text while it has the
    // focus or fits, else elided in the middle.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRoom() const;
};
