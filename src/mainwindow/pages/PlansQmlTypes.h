#pragma once

/**
 * @brief Registers the dashboard's subscription, payments and profile pages and the update banner
 * under the QML module "Quenlith" 1.0: `SubscriptionPageModel`, `PaymentsPageModel`,
 * `ProfilePageModel`, `UpdateBannerModel`, `ProfileAvatarImage`, and loads their QML files
 * (`SubscriptionPage`, `PaymentsPage`, `ProfilePage`, `UpdateBanner`) into the main window's
 * resource folder.
 *
 * GUI thread, before a scene that uses them is loaded; once per process (later calls do nothing).
 */
void registerPlansQmlTypes();
