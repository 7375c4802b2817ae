/*
 * Adds the models of the subscription, payments and profile pages, the update banner's model and
 * the avatar image to the QML module Quenlith 1.0, after linking in the resources they come with.
 */
#include "mainwindow/PlansQmlTypes.h"

#include "mainwindow/PaymentsPageModel.h"
#include "mainwindow/ProfileAvatarImage.h"
#include "mainwindow/ProfilePageModel.h"
#include "mainwindow/SubscriptionPageModel.h"
#include "mainwindow/UpdateBannerModel.h"

#include <QQmlEngine>

#include <mutex>

// Outside any namespace: the macro declares the resource initialiser with external linkage.
static void initPlansResources()
{
    Q_INIT_RESOURCE(plans);
}

void registerPlansQmlTypes()
{
    static std::once_flag once;
    // A caller that arrives while the first is still registering waits here, so no call returns
    // before the types are known.
    std::call_once(once, [] {
        initPlansResources();
        const char *uri = "Quenlith";
        qmlRegisterType<SubscriptionPageModel>(uri, 1, 0, "SubscriptionPageModel");
        qmlRegisterType<PaymentsPageModel>(uri, 1, 0, "PaymentsPageModel");
        qmlRegisterType<ProfilePageModel>(uri, 1, 0, "ProfilePageModel");
        qmlRegisterType<UpdateBannerModel>(uri, 1, 0, "UpdateBannerModel");
        qmlRegisterType<ProfileAvatarImage>(uri, 1, 0, "ProfileAvatarImage");
    });
}
