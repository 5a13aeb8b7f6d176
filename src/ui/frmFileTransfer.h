#pragma once
// Transfer File: the progress of one upload or download (pool of twenty). Cancel aborts the
// transfer; once it has ended the button reads OK and only closes the window.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvex {

class FileTransfers;
struct TransferView;

class frmFileTransfer : public QWidget {
    Q_OBJECT
public:
    frmFileTransfer(FileTransfers &transfers, int index, int fileIndex, QWidget *parent = nullptr);

    const int Index;      // the pool entry
    const int FileIndex;  // the transfer it shows

    void ShowView(const TransferView &view);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cmdCancel_Click();

    FileTransfers &m_transfers;
    QLabel *lblMsg1;
    QLabel *Label1, *lblFileSize, *lblMode, *lblReceived, *Label2, *lblRate, *Label3, *lblTime,
        *Label4, *lblName;
    QProgressBar *ProgressBar1;
    QPushButton *cmdCancel;
};

}  // namespace quorvex
