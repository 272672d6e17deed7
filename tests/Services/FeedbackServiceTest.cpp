#include "Services/FeedbackService.h"
#include "support/LocalHttpServer.h"
#include "support/SettingsFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QRegularExpression>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

FeedbackService::Payload samplePayload()
{
    FeedbackService::Payload payload;
    payload.text = QStringLiteral("  Der Export hängt\r\n--bei 12 Zeilen--  ");
    payload.userName = QStringLiteral("mara");
    payload.appVersion = QStringLiteral("0.1.0 (1)");
    payload.osVersion = QStringLiteral("Linux 6.1.0");
    payload.appModule = QStringLiteral("Quillsheet");
    payload.diagnose = QStringLiteral("=== Quillsheet Diagnose ===\nCanvases: 2");
    return payload;
}

// The multipart body written out from its layout, independently of the service.
QByteArray expectedMultipart(const FeedbackService::Payload& p, const QByteArray& png, const QByteArray& b)
{
    QByteArray body;
    const QList<std::pair<QByteArray, QString>> fields{
        {"text", p.text},           {"user_name", p.userName},   {"app_version", p.appVersion},
        {"os_version", p.osVersion}, {"app_module", p.appModule}, {"diagnose", p.diagnose},
    };
    for (const auto& [name, value] : fields)
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    body += "--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"screenshot\"; filename=\"feedback.png\"\r\n";
    body += "Content-Type: image/png\r\n\r\n";
    body += png + "\r\n";
    body += "--" + b + "--\r\n";
    return body;
}

const QString invalidResponse = QStringLiteral("Ungültige Antwort vom Feedback-Server");
const QString unreadable = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
const QString timedOut = QStringLiteral("The request timed out.");

} // namespace

class FeedbackServiceTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A proxy from the environment must not carry test requests off this machine.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        qunsetenv(FeedbackService::serverURLEnvironment);
        service = std::make_unique<FeedbackService>(*defaults);
        pointAt(server.baseUrl());
    }

    void TearDown() override
    {
        qunsetenv(FeedbackService::serverURLEnvironment);
        service.reset();
        SettingsFixture::TearDown();
    }

    void pointAt(const QUrl& base) { defaults->setValue(FeedbackService::serverURLKey, base.toString()); }

    // Sends and waits for the outcome.
    FeedbackResult post(const FeedbackService::Payload& payload = samplePayload())
    {
        std::optional<FeedbackResult> outcome;
        FeedbackRequest* request = service->send(payload);
        QObject::connect(request, &FeedbackRequest::finished, [&](const FeedbackResult& r) { outcome = r; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(FeedbackResult::failure(FeedbackError::transportFailure(QStringLiteral("<no end>"))));
    }

    static QString describe(const FeedbackResult& result)
    {
        return result.succeeded() ? QStringLiteral("id ") + *result.id : result.error->errorDescription();
    }

    LocalHttpServer server;
    std::unique_ptr<FeedbackService> service;
};

TEST_F(FeedbackServiceTest, WithoutScreenshotPostsSixFieldsAsCompactJson)
{
    server.setAnswer({201, R"({"id":"r1"})"});
    const FeedbackService::Payload payload = samplePayload();
    ASSERT_TRUE(post(payload).succeeded());
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request& request = server.requests().first();

    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/api/collections/feedback/records"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.body.contains('\n')); // compact: line breaks inside values are escaped
    EXPECT_FALSE(request.body.contains("\": "));

    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(request.body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QList<std::pair<QString, QString>> members{
        {QStringLiteral("text"), payload.text},           {QStringLiteral("user_name"), payload.userName},
        {QStringLiteral("app_version"), payload.appVersion}, {QStringLiteral("os_version"), payload.osVersion},
        {QStringLiteral("app_module"), payload.appModule},   {QStringLiteral("diagnose"), payload.diagnose},
    };
    EXPECT_EQ(object.size(), members.size());
    for (const auto& [name, value] : members) {
        EXPECT_TRUE(object.value(name).isString()) << name.toStdString();
        EXPECT_EQ(object.value(name).toString(), value) << name.toStdString();
    }
}

TEST_F(FeedbackServiceTest, WithScreenshotPostsTheMultipartFormByteForByte)
{
    server.setAnswer({201, R"({"id":"r2"})"});
    const QByteArray pngLike = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\r\n--\r\n", 7) + QByteArray(3000, '\xff');
    FeedbackService::Payload unicode = samplePayload();
    unicode.text = QStringLiteral("Grüße 👋🏽\r\n------\r\nEnde");
    unicode.diagnose = QString();

    const QList<std::pair<FeedbackService::Payload, QByteArray>> cases{
        {samplePayload(), pngLike},
        {samplePayload(), QByteArray()}, // an empty picture still makes a multipart form
        {unicode, QByteArray("x")},
    };
    QStringList boundaries;
    for (const auto& [payload, png] : cases) {
        FeedbackService::Payload withPicture = payload;
        withPicture.screenshotPNG = png;
        ASSERT_TRUE(post(withPicture).succeeded());
        const LocalHttpServer::Request& request = server.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, QStringLiteral("/api/collections/feedback/records"));
        EXPECT_FALSE(request.hasHeader("Authorization"));

        const QByteArray contentType = request.header("Content-Type");
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary=")) << contentType.toStdString();
        const QString boundary = QString::fromLatin1(contentType.mid(contentType.indexOf('=') + 1));
        EXPECT_EQ(boundary.size(), 51);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^----QSFeedback-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(boundary)
                        .hasMatch())
            << boundary.toStdString();
        EXPECT_EQ(request.body, expectedMultipart(payload, png, boundary.toLatin1()));
        boundaries << boundary;
    }
    boundaries.removeDuplicates();
    EXPECT_EQ(boundaries.size(), cases.size()); // one new boundary per request
}

TEST_F(FeedbackServiceTest, AnswersFromTheServer)
{
    const QByteArray longBody = QByteArray(5000, 'e');
    const QByteArray fiveMiB(5 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        LocalHttpServer::Answer answer;
        QString expected;
    };
    const QList<Case> cases{
        {"201 with a string id", {201, R"({"id":"k3x9","created":"2026-12-07"})"}, QStringLiteral("id k3x9")},
        {"200 with a numeric id", {200, R"({"id":42})"}, invalidResponse},
        {"200 with a null id", {200, R"({"id":null})"}, invalidResponse},
        {"200 without id", {200, R"({"record":"k3x9"})"}, invalidResponse},
        {"200 array", {200, R"([{"id":"k3x9"}])"}, invalidResponse},
        {"200 scalar", {200, R"("k3x9")"}, invalidResponse},
        {"200 empty", {200, ""}, unreadable},
        {"200 not JSON", {200, "<html>ok</html>", "text/html"}, unreadable},
        {"299 is still success", {299, R"({"id":"edge"})"}, QStringLiteral("id edge")},
        {"300 is an error", {300, "choose"}, QStringLiteral("HTTP 300: choose")},
        {"404 with a long body", {404, longBody, "text/plain"}, QStringLiteral("HTTP 404: ") + QString(200, u'e')},
        {"500 with invalid UTF-8", {500, "Fehler \xff\xfe", "text/plain"}, QStringLiteral("HTTP 500: ")},
        {"5 MiB success", {201, fiveMiB}, invalidResponse},
        {"5 MiB error", {502, fiveMiB, "text/plain"}, QStringLiteral("HTTP 502: ") + QString(200, u'x')},
        {"5 MiB without length", {201, fiveMiB, "application/json", false}, invalidResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setAnswer(c.answer);
        EXPECT_EQ(describe(post()), c.expected);
    }
}

TEST_F(FeedbackServiceTest, ServersThatNeverFinishEndInATimeout)
{
    service->setTimeouts(300ms, 1500ms);
    struct Case {
        const char* name;
        LocalHttpServer::Mode mode;
        int dripMs;
    };
    const QList<Case> cases{
        {"never answers: idle time-out", LocalHttpServer::Mode::silent, 0},
        {"drips a byte every 50 ms: overall deadline", LocalHttpServer::Mode::answer, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setMode(c.mode);
        server.setAnswer({200, "", "application/json", true, {}, c.dripMs});
        const qsizetype before = server.requests().size();
        EXPECT_EQ(describe(post()), timedOut);
        EXPECT_EQ(server.requests().size(), before + 1);
    }
}

TEST_F(FeedbackServiceTest, RedirectsStayWithTheConfiguredServer)
{
    LocalHttpServer elsewhere;
    elsewhere.setAnswer({201, R"({"id":"stolen"})"});
    const QByteArray otherPort = elsewhere.baseUrl().toString().toUtf8() + "/api/collections/feedback/records";
    QUrl otherHost = server.baseUrl();
    otherHost.setHost(QStringLiteral("localhost"));

    struct Case {
        const char* name;
        int status;
        QByteArray location;
    };
    const QList<Case> refused{
        {"307 to another port", 307, otherPort},
        {"308 to another port", 308, otherPort},
        {"302 to another port", 302, otherPort},
        {"307 to another host name", 307, otherHost.toString().toUtf8() + "/api/collections/feedback/records"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        server.queueAnswer({c.status, "moved", "text/plain", true, {{"Location", c.location}}});
        const FeedbackResult result = post();
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error->kind(), FeedbackError::Kind::transportFailure);
        EXPECT_EQ(result.error->errorDescription(), QStringLiteral("Weiterleitung zu einer anderen Adresse abgelehnt"));
    }
    EXPECT_EQ(elsewhere.requestCount(), 0);

    // On the same server a 307 is followed with the same body.
    server.queueAnswer({307, "", "text/plain", true, {{"Location", "/api/v2/feedback"}}});
    server.queueAnswer({201, R"({"id":"moved-ok"})"});
    FeedbackService::Payload withPicture = samplePayload();
    withPicture.screenshotPNG = QByteArray("png");
    const qsizetype before = server.requests().size();
    EXPECT_EQ(describe(post(withPicture)), QStringLiteral("id moved-ok"));
    ASSERT_EQ(server.requests().size(), before + 2);
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/api/v2/feedback"));
    EXPECT_EQ(server.requests().last().method, "POST");
    EXPECT_EQ(server.requests().last().body, server.requests().at(before).body);
}

TEST_F(FeedbackServiceTest, RefusedConnectionReportsTheTransportError)
{
    QUrl closed;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closed = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    }
    pointAt(closed);
    const FeedbackResult result = post();
    ASSERT_FALSE(result.succeeded());
    EXPECT_EQ(result.error->kind(), FeedbackError::Kind::transportFailure);
    EXPECT_FALSE(result.error->errorDescription().isEmpty());
}

TEST_F(FeedbackServiceTest, TheAddressComesFromThePreferenceThenTheEnvironment)
{
    const QString api = QStringLiteral("/api/collections/feedback/records");
    struct Case {
        const char* name;
        std::optional<QString> preference;
        std::optional<QString> environment;
        QString expected; // empty: no usable address
    };
    const QList<Case> cases{
        {"nothing configured", std::nullopt, std::nullopt, QString()},
        {"blank preference, nothing else", QStringLiteral("   "), std::nullopt, QString()},
        {"host alone means https", QStringLiteral("feedback.example.org"), std::nullopt,
         QStringLiteral("https://feedback.example.org") + api},
        {"scheme, host and port", QStringLiteral("https://feedback.example.org:8443/"), std::nullopt,
         QStringLiteral("https://feedback.example.org:8443") + api},
        {"environment when no preference", std::nullopt, QStringLiteral("http://127.0.0.1:9"),
         QStringLiteral("http://127.0.0.1:9") + api},
        {"preference beats environment", QStringLiteral("https://a.example"), QStringLiteral("https://b.example"),
         QStringLiteral("https://a.example") + api},
        {"a wrong preference is not replaced", QStringLiteral("ftp://a.example"), QStringLiteral("https://b.example"),
         QString()},
        {"a path is refused", QStringLiteral("https://a.example/feedback"), std::nullopt, QString()},
        {"credentials are refused", QStringLiteral("https://me:secret@a.example"), std::nullopt, QString()},
        {"a query is refused", QStringLiteral("https://a.example?x=1"), std::nullopt, QString()},
        {"no host", QStringLiteral("https://"), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.preference)
            defaults->setValue(FeedbackService::serverURLKey, *c.preference);
        else
            defaults->remove(FeedbackService::serverURLKey);
        if (c.environment)
            qputenv(FeedbackService::serverURLEnvironment, c.environment->toUtf8());
        else
            qunsetenv(FeedbackService::serverURLEnvironment);
        const std::optional<QUrl> endpoint = service->endpoint();
        EXPECT_EQ(endpoint ? endpoint->toString() : QString(), c.expected);
    }

    // Without an address nothing is sent and the form gets its text.
    defaults->remove(FeedbackService::serverURLKey);
    qunsetenv(FeedbackService::serverURLEnvironment);
    EXPECT_EQ(describe(post()), QStringLiteral("Ungültige Feedback-URL"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(FeedbackAnswerRules, StatusDecidesBeforeTheBody)
{
    const QString tail = QStringLiteral("é") + QString::fromUtf8("e\u0301") + QStringLiteral("👍🏽");
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool cutOff;
        QString expected;
    };
    const QList<Case> cases{
        {"199", 199, R"({"id":"a"})", false, QStringLiteral(R"(HTTP 199: {"id":"a"})")},
        {"200", 200, R"({"id":"a"})", false, QStringLiteral("id a")},
        {"299", 299, R"({"id":""})", false, QStringLiteral("id ")},
        {"300", 300, R"({"id":"a"})", false, QStringLiteral(R"(HTTP 300: {"id":"a"})")},
        {"scalar number", 200, "42", false, invalidResponse},
        {"scalar true", 200, "true", false, invalidResponse},
        {"scalar null", 200, "null", false, invalidResponse},
        {"two scalars", 200, "1,2", false, unreadable},
        {"blank body", 201, "  \n", false, unreadable},
        {"cut-off success", 201, R"({"id":"a"})", true, invalidResponse},
        // User-perceived characters: a combining pair and a toned emoji count once each.
        {"200 characters, not code units", 404, QByteArray(198, 'a') + tail.toUtf8() + "zzz", false,
         QStringLiteral("HTTP 404: ") + QString(198, u'a') + QStringLiteral("é") + QString::fromUtf8("e\u0301")},
        {"short body whole", 503, "busy", false, QStringLiteral("HTTP 503: busy")},
        {"overlong encoding", 500, "a\xc0\xaf", false, QStringLiteral("HTTP 500: ")},
        {"encoded surrogate", 500, "a\xed\xa0\x80", false, QStringLiteral("HTTP 500: ")},
        {"truncated sequence", 500, "a\xe2\x82", false, QStringLiteral("HTTP 500: ")},
        {"cut inside a character", 500, "ab\xe2\x82", true, QStringLiteral("HTTP 500: ab")},
        {"cut after a whole character", 500, "ab\xe2\x82\xac", true, QStringLiteral("HTTP 500: ab€")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FeedbackResult result = FeedbackService::interpretAnswer(c.status, c.body, c.cutOff);
        EXPECT_EQ(result.succeeded() ? QStringLiteral("id ") + *result.id : result.error->errorDescription(), c.expected);
    }
    // The error keeps the whole body; only its description is short.
    const FeedbackResult long404 = FeedbackService::interpretAnswer(404, QByteArray(5000, 'q'));
    EXPECT_EQ(long404.error->body().size(), 5000);
    EXPECT_EQ(long404.error->statusCode(), 404);
}

TEST(FeedbackVersions, AppVersionTakesOnlyText)
{
    struct Case {
        const char* name;
        QVariantMap info;
        QString expected;
    };
    const QList<Case> cases{
        {"both", {{QStringLiteral("shortVersion"), QStringLiteral("2.3.1")}, {QStringLiteral("buildNumber"), QStringLiteral("57")}},
         QStringLiteral("2.3.1 (57)")},
        {"neither", {}, QStringLiteral("0 (0)")},
        {"number instead of text", {{QStringLiteral("shortVersion"), 2.3}, {QStringLiteral("buildNumber"), QStringLiteral("57")}},
         QStringLiteral("0 (57)")},
        {"build as number", {{QStringLiteral("shortVersion"), QStringLiteral("2.3.1")}, {QStringLiteral("buildNumber"), 57}},
         QStringLiteral("2.3.1 (0)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedbackService::appVersion(c.info), c.expected) << c.name;
    EXPECT_EQ(FeedbackService::appVersion(), QStringLiteral(QUILLSHEET_VERSION " (" QUILLSHEET_BUILD ")"));
}

TEST(FeedbackVersions, OsVersionIsTheKernelsThreeNumbers)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("6.1.0-18-amd64"), QStringLiteral("Linux 6.1.0")},
        {QStringLiteral("5.15.133.1-microsoft-standard-WSL2"), QStringLiteral("Linux 5.15.133")},
        {QStringLiteral("6.8"), QStringLiteral("Linux 6.8.0")},
        {QStringLiteral("6.10-rc3"), QStringLiteral("Linux 6.10.0")},
        {QStringLiteral("06.01.009"), QStringLiteral("Linux 6.1.9")},
        {QString(), QStringLiteral("Linux 0.0.0")},
        {QStringLiteral("unknown"), QStringLiteral("Linux 0.0.0")},
    };
    for (const auto& [kernel, expected] : cases)
        EXPECT_EQ(FeedbackService::osVersion(kernel), expected) << kernel.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Linux \d+\.\d+\.\d+$)")).match(FeedbackService::osVersion()).hasMatch());
}

class FeedbackDiagnoseTest : public SettingsFixture {};

TEST_F(FeedbackDiagnoseTest, TenLinesInOrder)
{
    CalcSettings& s = open();
    const QDateTime moment(QDate(2026, 12, 7), QTime(14, 5), Qt::LocalTime);
    struct Case {
        const char* name;
        int canvases;
        int blocks;
        DecimalStyle style;
        QStringList currencies;
        bool entitled;
        QStringList tail; // lines 6 to 10
    };
    const QList<Case> cases{
        {"empty store, nothing enabled", 0, 0, DecimalStyle::germanComma, {}, false,
         {QStringLiteral("Canvases: 0"), QStringLiteral("Blöcke gesamt: 0"), QStringLiteral("Zahlenformat: Deutsch (1.000,50)"),
          QStringLiteral("iCloud-Sync: lokal (kein iCloud-Container)"), QStringLiteral("Aktivierte Währungen: ")}},
        {"US style, currencies in stored order, entitled", 3, 41, DecimalStyle::usPeriod,
         {QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("CHF")}, true,
         {QStringLiteral("Canvases: 3"), QStringLiteral("Blöcke gesamt: 41"), QStringLiteral("Zahlenformat: US/UK (1,000.50)"),
          QStringLiteral("iCloud-Sync: entitled"), QStringLiteral("Aktivierte Währungen: USD, EUR, CHF")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.setDecimalStyle(c.style);
        s.setEnabledCurrencyCodes(c.currencies);
        const QString text = FeedbackService::sammeleDiagnose(c.canvases, c.blocks, s, c.entitled, moment,
                                                              QLocale(QLocale::German, QLocale::Germany));
        EXPECT_FALSE(text.endsWith(u'\n'));
        const QStringList lines = text.split(u'\n');
        ASSERT_EQ(lines.size(), 10);
        EXPECT_EQ(lines.at(0), QStringLiteral("=== Quillsheet Diagnose ==="));
        EXPECT_EQ(lines.at(1), QStringLiteral("Datum: 7. Dez. 2026, 14:05"));
        EXPECT_EQ(lines.at(2), QStringLiteral("App-Version: ") + FeedbackService::appVersion());
        EXPECT_EQ(lines.at(3), QStringLiteral("System: ") + FeedbackService::osVersion());
        EXPECT_EQ(lines.at(4), QString());
        EXPECT_EQ(lines.mid(5), c.tail);
    }
}

TEST(FeedbackDate, AbbreviatedDateFollowsTheLocale)
{
    const QDateTime moment(QDate(2026, 12, 7), QTime(14, 5), Qt::LocalTime);
    // The date part is ours; the time is the locale's short form, whose spaces vary between releases.
    const QList<std::pair<QLocale, QString>> cases{
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("7. Dez. 2026")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Dec 7, 2026")},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("7 Dec 2026")},
        {QLocale(QLocale::French, QLocale::France), QStringLiteral("7 déc. 2026")},
    };
    for (const auto& [locale, date] : cases)
        EXPECT_EQ(FeedbackService::abbreviatedDateTime(moment, locale),
                  date + QStringLiteral(", ") + locale.toString(moment.time(), QLocale::ShortFormat))
            << locale.name().toStdString();
}

// Over https: certificates are checked and a redirect never drops to plain http.
class FeedbackTlsTest : public FeedbackServiceTest {
protected:
    void SetUp() override
    {
        FeedbackServiceTest::SetUp();
        m_standardTls = QSslConfiguration::defaultConfiguration();
        pointAt(secure.baseUrl());
        secure.setAnswer({201, R"({"id":"tls-1"})"});
    }

    void TearDown() override
    {
        QSslConfiguration::setDefaultConfiguration(m_standardTls);
        FeedbackServiceTest::TearDown();
    }

    void trustTestCertificate()
    {
        QSslConfiguration trusting = m_standardTls;
        trusting.addCaCertificate(QSslCertificate(LocalHttpServer::certificatePem, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    LocalHttpServer secure{LocalHttpServer::Transport::tls};

private:
    QSslConfiguration m_standardTls;
};

TEST_F(FeedbackTlsTest, AnUntrustedCertificateStopsTheRequestBeforeAnythingIsSent)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    const FeedbackResult result = post();
    ASSERT_FALSE(result.succeeded());
    EXPECT_EQ(result.error->kind(), FeedbackError::Kind::transportFailure);
    EXPECT_FALSE(result.error->errorDescription().isEmpty());
    EXPECT_EQ(secure.requestCount(), 0);
}

TEST_F(FeedbackTlsTest, RedirectsFromHttpsStayOnHttpsAndTheSameServer)
{
    ASSERT_TRUE(QSslSocket::supportsSsl());
    trustTestCertificate();
    EXPECT_EQ(describe(post()), QStringLiteral("id tls-1"));

    server.setAnswer({201, R"({"id":"plain"})"});
    const QByteArray plainSamePort = "http://127.0.0.1:" + QByteArray::number(secure.baseUrl().port()) + "/x";
    struct Case {
        const char* name;
        QByteArray location;
        QString expected;
    };
    const QList<Case> cases{
        {"to plain http elsewhere", server.baseUrl().toString().toUtf8() + "/api/collections/feedback/records",
         QStringLiteral("Weiterleitung zu einer anderen Adresse abgelehnt")},
        {"to plain http on the same port", plainSamePort, QStringLiteral("Weiterleitung zu einer anderen Adresse abgelehnt")},
        {"to https on the same server", "/api/v2/feedback", QStringLiteral("id tls-1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secure.queueAnswer({307, "", "text/plain", true, {{"Location", c.location}}});
        EXPECT_EQ(describe(post()), c.expected);
    }
    EXPECT_EQ(server.requestCount(), 0);
}
