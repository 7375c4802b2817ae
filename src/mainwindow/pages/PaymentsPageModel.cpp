#include "mainwindow/pages/PaymentsPageModel.h"

#include "mainwindow/MainWindowModel.h"

#include <QVariantMap>

namespace {

QString pick(bool russian, const char *ru, const char *en)
{
    return QString::fromUtf8(russian ? ru : en);
}

} // namespace

PaymentsPageModel::PaymentsPageModel(MainWindowModel &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_root, &MainWindowModel::isRussianChanged, this, &PaymentsPageModel::textsChanged);
}

bool PaymentsPageModel::isRussian() const
{
    return m_root.isRussian();
}

QString PaymentsPageModel::title() const
{
    return pick(isRussian(), "Платежи", "Payments");
}

QString PaymentsPageModel::subtitle() const
{
    return pick(isRussian(), "История операций и документы", "Transaction history and documents");
}

QVariantList PaymentsPageModel::columns() const
{
    const bool russian = isRussian();
    const auto column = [](const QString &caption, int width) {
        return QVariantMap {{QStringLiteral("caption"), caption}, {QStringLiteral("width"), width}};
    };
    return {column(pick(russian, "ДАТА", "DATE"), 150), column(pick(russian, "ОПИСАНИЕ", "DESCRIPTION"), 0),
        column(pick(russian, "СУММА", "AMOUNT"), 130), column(pick(russian, "СТАТУС", "STATUS"), 120)};
}

QString PaymentsPageModel::emptyTitle() const
{
    return pick(isRussian(), "Платежей пока нет", "No payments yet");
}

QString PaymentsPageModel::emptyText() const
{
    return pick(isRussian(), "Здесь появятся оплаты, возвраты и документы после подключения платной подписки.",
        "Payments, refunds and documents will appear here after a paid subscription is connected.");
}
