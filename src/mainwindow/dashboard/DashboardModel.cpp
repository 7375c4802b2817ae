/*
 * Supplies the dashboard's sidebar with its captions, page buttons, language switch and version,
 * all worked out when read rather than stored. The captions and titles are picked from fixed
 * Russian and English tables by the root's current language. When that language reports a change,
 * the model emits its two signals so that bound views read everything again. A choice made in the
 * sidebar travels the other way: it goes to the root's language object, and the texts follow only
 * through that object's change signal.
 */
#include "mainwindow/dashboard/DashboardModel.h"

#include "engine/InterfaceLanguage.h"
#include "engine/LocalizedText.h"
#include "theme/LanguageButtons.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <array>

namespace {

struct Section {
    const char *name;
    LocalizedText title;
    const char *symbol;
};

// The row order is the order of the buttons and of sectionNames(), and the array size must match
// the number of rows. The first field is the key that the lookups compare, so it has to be unique
// and must not be translated.
constexpr std::array<Section, 5> sectionTable {{
    {"overview", {u"Обзор", u"Overview"}, "square.grid.2x2"},
    {"profile", {u"Профиль", u"Profile"}, "person.crop.square"},
    {"statistics", {u"Статистика", u"Statistics"}, "chart.bar.xaxis"},
    {"subscription", {u"Подписка", u"Subscription"}, "creditcard"},
    {"payments", {u"Платежи", u"Payments"}, "list.bullet.rectangle"},
}};

// Compares the whole name, case included: "profile" finds its row, "Profile" finds none. The
// result points into the constant table, so it stays valid and is not owned by the caller. The
// callers turn a null result into an empty string.
const Section *findSection(const QString &name)
{
    for (const Section &section : sectionTable) {
        if (name == QLatin1String(section.name))
            return &section;
    }
    return nullptr;
}

// The sidebar's texts, Russian then English; the sections' titles are in their table above.
constexpr struct DashboardTexts {
    LocalizedText brandSubtitle {u"ЛИЧНЫЙ КАБИНЕТ", u"ACCOUNT"};
    LocalizedText sectionsCaption {u"РАЗДЕЛЫ", u"SECTIONS"};
    LocalizedText languageCaption {u"ЯЗЫК ИНТЕРФЕЙСА", u"INTERFACE LANGUAGE"};
    LocalizedText statusCaption {u"СОСТОЯНИЕ", u"STATUS"};
    LocalizedText hint {u"Управление доступно в трее", u"Controls are available in the system tray"};
    LocalizedText versionCaption {u"ВЕРСИЯ", u"VERSION"};
} kDashboardTexts {};

} // namespace

DashboardModel::DashboardModel(MainWindowModel &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_root.language(), &InterfaceLanguage::changed, this, [this] {
        // Both signals are needed: the section titles are translated too, but their property
        // notifies separately from the other texts.
        Q_EMIT textsChanged();
        Q_EMIT sectionsChanged();
    });
}

bool DashboardModel::russian() const
{
    return m_root.language().isRussian();
}

QString DashboardModel::brandSubtitle() const
{
    return kDashboardTexts.brandSubtitle.in(russian());
}

QString DashboardModel::sectionsCaption() const
{
    return kDashboardTexts.sectionsCaption.in(russian());
}

QVariantList DashboardModel::sections() const
{
    QVariantList buttons;
    for (const Section &section : sectionTable) {
        const QString name = QLatin1String(section.name);
        buttons << QVariantMap {
            {QStringLiteral("name"), name},
            {QStringLiteral("title"), section.title.in(russian())},
            {QStringLiteral("symbol"), QLatin1String(section.symbol)},
        };
    }
    return buttons;
}

QString DashboardModel::languageCaption() const
{
    return kDashboardTexts.languageCaption.in(russian());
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
    return kDashboardTexts.statusCaption.in(russian());
}

QString DashboardModel::hint() const
{
    // The translation's controls live in the tray's menu here.
    return kDashboardTexts.hint.in(russian());
}

QString DashboardModel::versionCaption() const
{
    return kDashboardTexts.versionCaption.in(russian());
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

// Takes the language as an argument because a static function has no root to ask.
QString DashboardModel::sectionTitle(const QString &section, bool russian)
{
    const Section *found = findSection(section);
    return found ? found->title.in(russian) : QString();
}

QString DashboardModel::sectionSymbol(const QString &section)
{
    const Section *found = findSection(section);
    return found ? QLatin1String(found->symbol) : QString();
}

void DashboardModel::chooseLanguage(const QString &code)
{
    // The codes on the buttons are upper case, so "RU" is lowered to "ru" before the lookup. A
    // code that yields no language leaves the current one in place.
    if (const auto language = uiLanguageFromRaw(code.toLower()))
        m_root.language().choose(*language);
}
