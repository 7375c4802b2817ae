/*
 * Supplies the fixed texts of the payments page from a constant two-language table. Nothing is
 * cached: the getters ask the interface language at each call, and that language's change signal
 * is passed on as `textsChanged`, which makes QML bindings read them again.
 */
#include "mainwindow/pages/PaymentsPageModel.h"

#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "mainwindow/MainWindowModel.h"

#include <QVariantMap>

namespace {

// The page's texts, Russian then English.
constexpr struct PaymentsTexts {
    LocalizedText title {u"Платежи", u"Payments"};
    LocalizedText subtitle {u"История операций и документы", u"Transaction history and documents"};
    LocalizedText dateColumn {u"ДАТА", u"DATE"};
    LocalizedText descriptionColumn {u"ОПИСАНИЕ", u"DESCRIPTION"};
    LocalizedText amountColumn {u"СУММА", u"AMOUNT"};
    LocalizedText statusColumn {u"СТАТУС", u"STATUS"};
    LocalizedText emptyTitle {u"Платежей пока нет", u"No payments yet"};
    LocalizedText emptyText {u"Здесь появятся оплаты, возвраты и документы после подключения платной подписки.",
        u"Payments, refunds and documents will appear here after a paid subscription is connected."};
} kPaymentsTexts {};

} // namespace

PaymentsPageModel::PaymentsPageModel(InterfaceLanguage &language, QObject *parent)
    : QObject(parent)
    , m_language(language)
{
    // Connects signal to signal. With the model as receiver, Qt drops the connection when the
    // model is destroyed, which matters because the language object lives longer.
    connect(&m_language, &InterfaceLanguage::changed, this, &PaymentsPageModel::textsChanged);
}

bool PaymentsPageModel::isRussian() const
{
    return m_language.isRussian();
}

QString PaymentsPageModel::title() const
{
    return kPaymentsTexts.title.in(isRussian());
}

QString PaymentsPageModel::subtitle() const
{
    return kPaymentsTexts.subtitle.in(isRussian());
}

QVariantList PaymentsPageModel::columns() const
{
    const bool russian = isRussian();
    // The two keys are the names under which QML reads an entry, so renaming one here means
    // changing its readers as well.
    const auto column = [](const QString &caption, int width) {
        return QVariantMap {{QStringLiteral("caption"), caption}, {QStringLiteral("width"), width}};
    };
    // The fixed widths take 150 + 130 + 120 = 400; the description column, marked 0, shares none
    // of that.
    return {column(kPaymentsTexts.dateColumn.in(russian), 150), column(kPaymentsTexts.descriptionColumn.in(russian), 0),
        column(kPaymentsTexts.amountColumn.in(russian), 130), column(kPaymentsTexts.statusColumn.in(russian), 120)};
}

QString PaymentsPageModel::emptyTitle() const
{
    return kPaymentsTexts.emptyTitle.in(isRussian());
}

QString PaymentsPageModel::emptyText() const
{
    return kPaymentsTexts.emptyText.in(isRussian());
}
