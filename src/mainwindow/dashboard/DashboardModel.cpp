#include "mainwindow/dashboard/DashboardModel.h"

#include "theme/LanguageButtons.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <array>

namespace {

struct Section {
    const char *name;
    const char *russian;
    const char *english;
    const char *symbol;
};

constexpr std::array<Section, 5> sectionTable {{
    {"overview", "Обзор", "Overview", "square.grid.2x2"},
    {"profile", "Профиль", "Profile", "person.crop.square"},
    {"statistics", "Статистика", "Statistics", "chart.bar.xaxis"},
    {"subscription", "Подписка", "Subscription", "creditcard"},
    {"payments", "Платежи", "Payments", "list.bullet.rectangle"},
}};

const Section *findSection(const QString &name)
{
    for (const Section &section : sectionTable) {
        if (name == QLatin1String(section.name))
            return &section;
    }
    return nullptr;
}

QString pick(bool russian, const char *ru, const char *en)
{
    return QString::fromUtf8(russian ? ru : en);
}

} // namespace

DashboardModel::DashboardModel(QObject *parent)
    : QObject(parent)
{ }

void DashboardModel::setRoot(MainWindowModel *root)
{
    if (root == m_root)
        return;
    disconnect(m_languageConnection);
    m_root = root;
    if (m_root) {
        m_languageConnection = connect(m_root, &MainWindowModel::isRussianChanged, this, [this] {
            Q_EMIT textsChanged();
            Q_EMIT sectionsChanged();
        });
    }
    Q_EMIT rootChanged();
    Q_EMIT textsChanged();
    Q_EMIT sectionsChanged();
}

bool DashboardModel::russian() const
{
    return !m_root || m_root->isRussian();
}

QString DashboardModel::brandSubtitle() const
{
    return pick(russian(), "ЛИЧНЫЙ КАБИНЕТ", "ACCOUNT");
}

QString DashboardModel::sectionsCaption() const
{
    return pick(russian(), "РАЗДЕЛЫ", "SECTIONS");
}

QVariantList DashboardModel::sections() const
{
    QVariantList buttons;
    for (const Section &section : sectionTable) {
        const QString name = QLatin1String(section.name);
        buttons << QVariantMap {
            {QStringLiteral("name"), name},
            {QStringLiteral("title"), pick(russian(), section.russian, section.english)},
            {QStringLiteral("symbol"), QLatin1String(section.symbol)},
        };
    }
    return buttons;
}

QString DashboardModel::languageCaption() const
{
    return pick(russian(), "ЯЗЫК ИНТЕРФЕЙСА", "INTERFACE LANGUAGE");
}

QVariantList DashboardModel::languageButtons()
{
    return LanguageButtons::buttons();
}

QString DashboardModel::selectedLanguageCode() const
{
    return LanguageButtons::code(russian() ? UILanguage::ru : UILanguage::en);
}

QString DashboardModel::statusCaption() const
{
    return pick(russian(), "СОСТОЯНИЕ", "STATUS");
}

QString DashboardModel::hint() const
{
    // The translation's controls live in the tray's menu here.
    return pick(russian(), "Управление доступно в трее", "Controls are available in the system tray");
}

QString DashboardModel::versionCaption() const
{
    return pick(russian(), "ВЕРСИЯ", "VERSION");
}

QString DashboardModel::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.1.0") : version;
}

QStringList DashboardModel::sectionNames()
{
    QStringList names;
    for (const Section &section : sectionTable)
        names << QLatin1String(section.name);
    return names;
}

QString DashboardModel::sectionTitle(const QString &section, bool russian)
{
    const Section *found = findSection(section);
    return found ? pick(russian, found->russian, found->english) : QString();
}

QString DashboardModel::sectionSymbol(const QString &section)
{
    const Section *found = findSection(section);
    return found ? QLatin1String(found->symbol) : QString();
}

void DashboardModel::chooseLanguage(const QString &code)
{
    if (!m_root)
        return;
    if (const auto language = uiLanguageFromRaw(code.toLower()))
        m_root->state()->setUiLanguage(*language);
}
