#include "shell/update/MessageBoxUpdateUserDriver.h"

#include <QPushButton>

#include <utility>

namespace {

void answerOnce(const std::shared_ptr<UpdateUserDriver::Done> &pending, bool accepted)
{
    if (!pending || !*pending)
        return;
    const UpdateUserDriver::Done answer = std::exchange(*pending, nullptr);
    answer(accepted);
}

} // namespace

MessageBoxUpdateUserDriver::~MessageBoxUpdateUserDriver()
{
    delete m_box;
}

void MessageBoxUpdateUserDriver::show(const Dialog &dialog, Done done)
{
    if (m_box) {
        m_box->disconnect();
        m_box->deleteLater();
        m_box = nullptr;
        answerOnce(std::exchange(m_pending, nullptr), false);
    }

    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Quenlith"));
    box->setText(dialog.title);
    box->setInformativeText(dialog.text);
    QPushButton *accept = box->addButton(dialog.acceptButton, QMessageBox::AcceptRole);
    if (!dialog.rejectButton.isEmpty())
        box->addButton(dialog.rejectButton, QMessageBox::RejectRole);
    box->setDefaultButton(accept);

    m_pending = std::make_shared<Done>(std::move(done));
    QObject::connect(box, &QMessageBox::finished, box,
        [box, accept, pending = m_pending] { answerOnce(pending, box->clickedButton() == accept); });
    m_box = box;
    box->show();
    box->raise();
    box->activateWindow();
}
