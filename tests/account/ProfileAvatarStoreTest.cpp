// The profile picture store: crop and size, the file, and the failure behaviour; and the legal links.

#include "account/ProfileAvatarStore.h"
#include "account/AppLinks.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Left third red, middle green, right third blue (or top/middle/bottom when tall).
QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool wide = width >= height;
    // The outer bands are exactly what a centred square crop cuts off. For 1200 x 800, edge is 200
    // and side 800: red covers x 0 to 199, green 200 to 999, blue 1000 to 1199. For a square, edge
    // is 0 and all of it stays green.
    const int edge = wide ? (width - height) / 2 : (height - width) / 2;
    const int side = std::min(width, height);
    painter.fillRect(image.rect(), Qt::green);
    if (wide) {
        painter.fillRect(0, 0, edge, height, Qt::red);
        painter.fillRect(edge + side, 0, edge, height, Qt::blue);
    } else {
        painter.fillRect(0, 0, width, edge, Qt::red);
        painter.fillRect(0, edge + side, width, edge, Qt::blue);
    }
    return image;
}
} // namespace

class ProfileAvatarStoreTest : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests of this object, so files stay from one test to the next; tests
    // that need an unused target path take a subfolder of their own.
    QTemporaryDir m_dir;
    QString m_chosen;
    int m_beeps = 0;

    std::unique_ptr<ProfileAvatarStore> store(const QString &path)
    {
        // The dialog and the beep are replaced by callbacks. They capture this and read m_chosen
        // when called, so a test may change the choice after building the store.
        return std::make_unique<ProfileAvatarStore>(
            path, [this] { return m_chosen; }, [this] { ++m_beeps; });
    }

private Q_SLOTS:
    void init()
    {
        m_chosen.clear();
        m_beeps = 0;
    }

    void squarePNGCropsTheCentre_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1200 x 800") << QSize(1200, 800);
        QTest::newRow("800 x 1200") << QSize(800, 1200);
        QTest::newRow("square") << QSize(600, 600);
        // A small picture is enlarged: the middle 90 x 90 of 120 x 90 still has to come out as 512
        // x 512.
        QTest::newRow("smaller than 512") << QSize(120, 90);
    }

    void squarePNGCropsTheCentre()
    {
        QFETCH(QSize, size);
        const auto png = ProfileAvatarStore::squarePNG(bands(size.width(), size.height()));
        QVERIFY(png);
        QImage square;
        // Naming the format makes the decoding fail if the bytes are not PNG.
        QVERIFY(square.loadFromData(*png, "PNG"));
        QCOMPARE(square.size(), QSize(512, 512));
        // Only the middle (green) part survives, up to the very edges.
        for (const QPoint point :
            {QPoint(0, 0), QPoint(511, 511), QPoint(0, 256), QPoint(511, 256), QPoint(256, 0), QPoint(256, 511)}) {
            // The limits leave room for colours blending slightly in scaling, while a strip of red
            // or blue at an edge would still fail.
            const QColor colour = square.pixelColor(point);
            QVERIFY2(colour.green() > 200 && colour.red() < 60 && colour.blue() < 60,
                qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
        }
    }

    void squarePNGOfAnEmptyPicture() { QVERIFY(!ProfileAvatarStore::squarePNG(QImage())); }

    void choosingStoresAndPublishes()
    {
        // The folders data and Quenlith do not exist yet, so storing the picture has to create
        // them.
        const QString path = m_dir.filePath(QStringLiteral("data/Quenlith/profile-avatar.png"));
        m_chosen = m_dir.filePath(QStringLiteral("chosen.jpg"));
        // A JPEG as the source shows that the stored file is converted and not copied: it is read
        // back below explicitly as PNG.
        QVERIFY(bands(1200, 800).save(m_chosen, "JPEG"));
        auto avatars = store(path);
        QVERIFY(!avatars->hasImage());
        QSignalSpy changed(avatars.get(), &ProfileAvatarStore::imageChanged);
        avatars->chooseImage();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(avatars->image().size(), QSize(512, 512));
        QImage written;
        QVERIFY(written.load(path, "PNG"));
        QCOMPARE(written.size(), QSize(512, 512));
        QCOMPARE(m_beeps, 0);

        // A new store (a restart) shows it again without any dialog.
        m_chosen.clear();
        // The cleared choice would act as a cancelled dialog, so the picture can only come from
        // the file.
        QCOMPARE(store(path)->image().size(), QSize(512, 512));
    }

    void nothingChangesSilently_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("cancelled") << QString();
        QTest::newRow("not a picture") << QStringLiteral("notes.png");
        QTest::newRow("missing file") << QStringLiteral("missing.png");
    }

    void nothingChangesSilently()
    {
        QFETCH(QString, chosen);
        const QString path = m_dir.filePath(QStringLiteral("silent/profile-avatar.png"));
        QFile notes(m_dir.filePath(QStringLiteral("notes.png")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // The name ends in .png but the content is text, so a check of the extension alone would
        // not catch it.
        notes.write("plain text, not a picture");
        notes.close();
        // An empty choice must stay empty: filePath() would turn it into a path in the folder,
        // which is no longer a cancelled dialog.
        m_chosen = chosen.isEmpty() ? chosen : m_dir.filePath(chosen);
        auto avatars = store(path);
        QSignalSpy changed(avatars.get(), &ProfileAvatarStore::imageChanged);
        avatars->chooseImage();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_beeps, 0);
    }

    void unwritableFolderBeepsAndKeepsTheOldPicture()
    {
        // A plain file stands where the store needs a folder, so creating the path fails even for
        // a user whom folder permissions would not stop.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_chosen = m_dir.filePath(QStringLiteral("chosen.png"));
        QVERIFY(bands(300, 200).save(m_chosen, "PNG"));
        auto avatars = store(blocker + QStringLiteral("/Quenlith/profile-avatar.png"));
        avatars->chooseImage();
        // One beep for the failed write, and the picture that could not be stored is not shown
        // either.
        QCOMPARE(m_beeps, 1);
        QVERIFY(!avatars->hasImage());
    }

    void defaultLocation()
    {
        // Only the end is compared, since the folder before it depends on the user's environment.
        QVERIFY(ProfileAvatarStore::defaultFilePath().endsWith(QStringLiteral("/Quenlith/profile-avatar.png")));
    }

    void legalLinks_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("privacy");
        // Both bases must give a single slash before the new part. In the second, "site" has to
        // stay: resolving "privacy" as a relative link would replace it.
        QTest::newRow("with slash") << "https://quenlith.app/"
                                    << "https://quenlith.app/privacy";
        QTest::newRow("without slash") << "https://example.test/site"
                                       << "https://example.test/site/privacy";
    }

    void legalLinks()
    {
        QFETCH(QString, base);
        QFETCH(QString, privacy);
        QCOMPARE(AppLinks::appendingPathComponent(QUrl(base), QStringLiteral("privacy")).toString(), privacy);
        // Only the last path section is compared, so this check does not depend on the website's
        // base address.
        QCOMPARE(AppLinks::termsURL().path().section(u'/', -1), QStringLiteral("terms"));
        QCOMPARE(AppLinks::privacyURL(),
            AppLinks::appendingPathComponent(AppLinks::websiteBaseURL(), QStringLiteral("privacy")));
    }
};

QTEST_MAIN(ProfileAvatarStoreTest)
#include "ProfileAvatarStoreTest.moc"
