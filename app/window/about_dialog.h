// The About box (dialog template 100).
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // Shows the box modally until OK, Enter or Escape closes it.
    int DoModal();
};
