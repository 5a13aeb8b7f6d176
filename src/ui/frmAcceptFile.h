#pragma once
// Accept File: one per offered file (pool of twenty). Yes asks where to save it and accepts,
// No refuses; closing the window refuses too.

#include <QDialog>

class QLabel;
class QPushButton;

namespace quorvex {

class FileTransfers;
struct OfferView;

class frmAcceptFile : public QDialog {
    Q_OBJECT
public:
    frmAcceptFile(FileTransfers &transfers, int index, int userIndex, int fileIndex,
                  QWidget *parent = nullptr);

    const int Index;      // the pool entry
    const int UserIndex;  // the chat connection the offer came on
    const int FileIndex;  // this side's transfer

    void Show(const OfferView &offer);
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FileTransfers &m_transfers;
    QLabel *Label1, *lblFile, *Label2, *lblSize, *Label3, *lblFrom, *Label4, *lblLine;
    QPushButton *cmdYes, *cmdNo;
};

}  // namespace quorvex
