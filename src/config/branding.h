#pragma once
// The product's own names and contact details, and the official artwork compiled into the program.
// The contact values are placeholders until the maker's real ones are known.
#include <QString>
#include <map>

inline const QString PRODUCT_NAME = QStringLiteral("Tarvello - POS");
// Also the name of the per-user folders (settings, logs, receipts).
inline const QString SHORT_PRODUCT_NAME = QStringLiteral("Tarvello POS");
inline const QString PRODUCT_DESCRIPTION =
    QStringLiteral("Cloud-based Point of Sale and Business Management System");
inline const QString COMPANY_MEANING = QStringLiteral("Retail and business software, served from the cloud.");
inline const QString SUPPORT_EMAIL = QStringLiteral("support@tarvello.example");
inline const QString SECONDARY_EMAIL = QStringLiteral("info@tarvello.example");
inline const QString SUPPORT_PHONE = QStringLiteral("+00 000 0000000");
inline const QString WEBSITE = QStringLiteral("https://www.tarvello.example");
inline const QString COPYRIGHT = QStringLiteral("\u00A9 Tarvello. All rights reserved.");
inline const QString ORGANIZATION_NAME = QStringLiteral("Tarvello");

// Role -> file name of the artwork (resources/branding/official in the source tree).
inline const std::map<QString, QString> OFFICIAL_ASSETS = {
    {QStringLiteral("screen_light"), QStringLiteral("Tarvello_transparent_cropped_master.png")},
    {QStringLiteral("screen_dark"), QStringLiteral("Tarvello_dark_safe_no_white_edges.png")},
    {QStringLiteral("header"), QStringLiteral("Tarvello_transparent_tight.png")},
    {QStringLiteral("icon"), QStringLiteral("favicon.ico")},
};

// The resource folder of the official artwork (":/branding/official"); empty if it was not compiled in.
QString official_assets_dir();
// The file of that role when it exists, else an empty string (a missing file is never an error).
QString official_asset_path(const QString &role);
