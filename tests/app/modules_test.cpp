/*
 * Plants built plugins in a temporary program folder and checks which ones are accepted, which are
 * refused and what reason the user reads. A case first arranges files, modes or seen owners. It
 * then asks checkModule, which gives the path or the problem, and in several cases
 * loadInsightModule too, whose reason must be the same text. An empty problem means the module is
 * accepted. The list of folders is searched in order, and each entry pairs the folder that holds
 * the module with the program folder above it, or the same folder twice. The last test needs no
 * planted files and reads the notice about missing modules.
 */
#include "dialogs/insight_module.h"
#include "platform/modules.h"
#include "platform/services.h"
#include "store/safe_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli::test {
namespace {

const QString kInsight = QLatin1String(kInsightModuleFile);
const QString kInsightIid = QStringLiteral(VARNOLI_INSIGHT_PLUGIN_IID);

// A program folder of its own, as a portable copy, that the cases fill with modules.
class ModuleFolderTest : public ::testing::Test {
protected:
    // QTemporaryDir makes its folder for the owner alone. Mode 0755 gives the cases a known start,
    // readable by others but writable only by the owner, so that a refusal comes from what the
    // case itself changes.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_EQ(::chmod(name(prog()).constData(), 0755), 0);
    }
    // chmod wants bytes in the file system's encoding. The returned array lives until the end of
    // the full expression, so constData() may be passed on within the same call.
    static QByteArray name(const QString& path) { return QFile::encodeName(path); }
    QString prog() const { return m_dir.path(); }
    QList<ModuleFolder> folders() const { return {{prog(), prog()}}; }
    // Copies a built plugin into the program folder (or a folder below) under the module's name.
    void plant(const QString& from, const QString& folder = {}) {
        // With the folder "lib/varnoli" the module lands in
        // prog()/lib/varnoli/libvarnoli-insight.so; with none it lies directly in the program
        // folder.
        const QString dir = folder.isEmpty() ? prog() : prog() + u'/' + folder;
        QDir().mkpath(dir);
        const QString to = dir + u'/' + kInsight;
        // QFile::copy does not overwrite, so a module planted earlier in the same case has to go
        // first. When there is none, remove just returns false, which does not matter here.
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
        // The mode is set outright, so the result does not hang on the mode of the file in the
        // build folder. Cases that want another mode must set it after planting.
        ASSERT_EQ(::chmod(name(to).constData(), 0755), 0);
    }
    void plantInsight(const QString& folder = {}) {
        plant(QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR "/") + kInsight, folder);
    }
    // Checks the folder anew at each call, so it tells the state after the latest plant, chmod or
    // overwrite.
    QString problem() const { return checkModule(folders(), kInsight, kInsightIid).problem; }

    QTemporaryDir m_dir;
};

TEST_F(ModuleFolderTest, TheBuiltPluginsCarryTheProgramsInterfaces) {
    const QList<ModuleFolder> built{
        {QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR), QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR)}};
    EXPECT_EQ(checkModule(built, kInsight, kInsightIid).problem, QString());
    EXPECT_EQ(checkModule(built, QLatin1String(kSoundModuleFile),
                          QStringLiteral(VARNOLI_SOUND_PLUGIN_IID))
                  .problem,
              QString());
}

TEST_F(ModuleFolderTest, ASafeCopyIsLoadedByItsFullPath) {
    plantInsight();
    const ModuleCheck check = checkModule(folders(), kInsight, kInsightIid);
    EXPECT_EQ(check.problem, QString());
    EXPECT_EQ(check.path, prog() + u'/' + kInsight);
    // Filled beforehand, so that the empty text expected below shows that a successful load clears
    // the reason.
    QString why = QStringLiteral("nicht gesetzt");
    const InsightModule* module = loadInsightModule(folders(), &why);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(why, QString());
    QWidget owner;
    QWidget* calculator =
        module->openCostCalculator(&owner, {}, {}, 0, -1, InsightContext{}, InsightSources{});
    ASSERT_NE(calculator, nullptr);
    // The title comes from the widget made through the module's interface, so the plugin is not
    // only found but also called.
    EXPECT_EQ(calculator->windowTitle(), QStringLiteral("Kosten berechnen"));
}

TEST_F(ModuleFolderTest, TheBuiltSoundPluginMakesTheBeeper) {
    const QList<ModuleFolder> built{
        {QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR), QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR)}};
    ModuleCheck check = checkModule(built, QLatin1String(kSoundModuleFile),
                                    QStringLiteral(VARNOLI_SOUND_PLUGIN_IID));
    // qobject_cast gives null both for a null object and for one without the SoundPlugin
    // interface, so the assertion below covers a failed load as well as a wrong plugin.
    auto* plugin = qobject_cast<SoundPlugin*>(loadModule(check));
    ASSERT_NE(plugin, nullptr) << check.problem.toStdString();
    // The caller owns the beeper and has to delete it, which the unique_ptr does.
    const std::unique_ptr<Beeper> beeper(plugin->makeBeeper());
    EXPECT_NE(beeper, nullptr);
}

// The loader's own search through subfolders (hwcaps, platform names) applies to names, not
// to a full path: a module only in such a folder is missing.
TEST_F(ModuleFolderTest, SubfoldersAreNotSearched) {
    // All the folders are filled before the single check: a search that looked into just one of
    // them would find a module and change the message.
    for (const char* folder : {"haswell", "x86_64", "tls", "glibc-hwcaps/x86-64-v3"}) {
        plantInsight(QString::fromLatin1(folder));
    }
    EXPECT_EQ(problem(), kInsight + QStringLiteral(" fehlt neben dem Programm."));
    QString why;
    EXPECT_EQ(loadInsightModule(folders(), &why), nullptr);
    EXPECT_EQ(why, problem());
}

struct UnsafeCase {
    const char* name;
    const char* folder; // the module's folder below the program's
    // Relative to the program folder; empty means the program folder itself.
    const char* chmodPath;
    mode_t mode;
    const char* reason; // %1 the file or folder at fault
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const UnsafeCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsafeModuleTest : public ModuleFolderTest,
                         public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeModuleTest, IsRefusedAndTheReasonNamed) {
    const UnsafeCase& c = GetParam();
    const QString folder = QString::fromLatin1(c.folder);
    plantInsight(folder);
    const QString path = QString::fromLatin1(c.chmodPath).isEmpty()
                             ? prog()
                             : prog() + u'/' + QString::fromLatin1(c.chmodPath);
    // This comes after planting, because plant sets the file to 0755 and would undo the case that
    // loosens the file's own mode.
    ASSERT_EQ(::chmod(name(path).constData(), c.mode), 0);
    // For "lib/varnoli" the module's folder is prog()/lib/varnoli, while the mode is loosened on
    // prog()/lib. The check must therefore also look at the folders between the module and the
    // program folder.
    const QList<ModuleFolder> where{{folder.isEmpty() ? prog() : prog() + u'/' + folder, prog()}};
    // arg fills only the reason, as it binds tighter than the plus. The sticky case gives
    // "libvarnoli-insight.so wird nicht geladen, weil auch andere Benutzer <prog>/lib ändern
    // dürfen."
    const QString expected = kInsight + QStringLiteral(" wird nicht geladen, weil ") +
                             QString::fromUtf8(c.reason).arg(path);
    EXPECT_EQ(checkModule(where, kInsight, kInsightIid).problem.toStdString(),
              expected.toStdString());
    QString why;
    EXPECT_EQ(loadInsightModule(where, &why), nullptr);
    EXPECT_EQ(why.toStdString(), expected.toStdString());
}

// 0775 adds writing for the group, 0777 for everybody, and 01777 the sticky bit on top, which does
// not excuse a shared folder. The lambda makes the case names part of the test names, so they must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, UnsafeModuleTest,
    ::testing::Values(UnsafeCase{"groupWritableFile", "", "libvarnoli-insight.so", 0775,
                                 "auch andere Benutzer %1 ändern dürfen."},
                      UnsafeCase{"groupWritableProgramFolder", "", "", 0775,
                                 "auch andere Benutzer %1 ändern dürfen."},
                      UnsafeCase{"worldWritableLibraryFolder", "lib/varnoli", "lib", 0777,
                                 "auch andere Benutzer %1 ändern dürfen."},
                      UnsafeCase{"stickySharedFolder", "lib", "lib", 01777,
                                 "auch andere Benutzer %1 ändern dürfen."}),
    [](const ::testing::TestParamInfo<UnsafeCase>& info) { return info.param.name; });

TEST_F(ModuleFolderTest, AModuleOfAnotherUserIsRefused) {
    plantInsight(QStringLiteral("lib"));
    const QList<ModuleFolder> where{{prog() + QStringLiteral("/lib"), prog()}};
    for (const QString& path :
         {prog() + QStringLiteral("/lib/") + kInsight, prog() + QStringLiteral("/lib")}) {
        // Seen as another user's, as chown would make it (store/safe_file.h).
        setSeenOwner(path, 54321);
        EXPECT_EQ(checkModule(where, kInsight, kInsightIid).problem,
                  kInsight + QStringLiteral(" wird nicht geladen, weil %1 einem anderen Benutzer "
                                            "gehört.")
                                 .arg(path));
        // Set to root rather than back to the real owner: after the loop both the file and its
        // folder count as root's, and the check below expects that to be accepted.
        setSeenOwner(path, 0);
    }
    EXPECT_EQ(checkModule(where, kInsight, kInsightIid).problem, QString()) << "root's own";
    // The seen owners are kept outside the fixture, so they are dropped here for the cases that
    // follow.
    clearSeenOwners();
}

TEST_F(ModuleFolderTest, APluginOfAnotherVersionIsRefusedBeforeItIsLoaded) {
    struct Case {
        const char* plugin;
        QString problem;
    };
    const QString version = QStringLiteral(VARNOLI_INSIGHT_INTERFACE_VERSION);
    const QString changed = QStringLiteral(VARNOLI_CHANGED_INSIGHT_VERSION);
    // If both versions were equal, the plugin with the added field could not be told from a
    // fitting one and the last case below would mean nothing.
    ASSERT_NE(changed, version) << "a changed interface keeps its version";
    // One arg call replaces both places, since arg fills every occurrence of the lowest-numbered
    // marker.
    const QString tail =
        QStringLiteral("; nötig ist „org.varnoli.Insight/%1“, Version %1).").arg(version);
    for (const Case& c :
         {Case{"libtest_old_interface_plugin.so",
               QStringLiteral("Schnittstelle „org.varnoli.Insight/1“, Version 1") + tail},
          Case{"libtest_other_version_plugin.so",
               QStringLiteral("Schnittstelle „org.varnoli.Insight/3“, Version 4") + tail},
          // Built from the program's interface with one field more.
          Case{"libtest_changed_interface_plugin.so",
               QStringLiteral("Schnittstelle „org.varnoli.Insight/%1“, Version %1").arg(changed) +
                   tail}}) {
        // Planted under the module's expected name and with a good mode, so only the interface can
        // be the reason for the refusal.
        plant(QStringLiteral(VARNOLI_TEST_PLUGIN_DIR "/") + QLatin1String(c.plugin));
        const QString expected =
            kInsight + QStringLiteral(" passt nicht zu diesem Programm (") + c.problem;
        EXPECT_EQ(problem(), expected) << c.plugin;
        QString why;
        EXPECT_EQ(loadInsightModule(folders(), &why), nullptr);
        EXPECT_EQ(why, expected);
    }
    // Not a plugin at all.
    QFile file(prog() + u'/' + kInsight);
    // Truncating keeps the name and the mode 0755 of the last planted plugin, so the refusal must
    // come from the contents.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("kein Modul");
    // Closing writes out the buffer; before that the check could still read an empty file.
    file.close();
    EXPECT_TRUE(problem().startsWith(
        kInsight + QStringLiteral(" passt nicht zu diesem Programm (Schnittstelle "
                                  "„keine“")))
        << problem().toStdString();
}

// A refused copy beside the program does not hide a safe one where an installation keeps it.
TEST_F(ModuleFolderTest, TheNextFolderIsTriedAfterARefusal) {
    plant(QStringLiteral(VARNOLI_TEST_PLUGIN_DIR "/libtest_old_interface_plugin.so"));
    plantInsight(QStringLiteral("lib/varnoli"));
    // The order matters: the program folder, with the unfit plugin, is tried first, and the
    // fitting copy below lib/varnoli second.
    const QList<ModuleFolder> both{{prog(), prog()},
                                   {prog() + QStringLiteral("/lib/varnoli"), prog()}};
    const ModuleCheck check = checkModule(both, kInsight, kInsightIid);
    EXPECT_EQ(check.problem, QString());
    EXPECT_EQ(check.path, prog() + QStringLiteral("/lib/varnoli/") + kInsight);
    // Both refused: the first reason is told.
    ASSERT_EQ(::chmod(name(prog() + QStringLiteral("/lib")).constData(), 0777), 0);
    EXPECT_TRUE(
        checkModule(both, kInsight, kInsightIid).problem.contains(QStringLiteral("passt nicht")));
}

// The tests' folder holds neither module: the notice names both and what still works.
TEST(ModuleNoticeTest, NamesWhatIsMissingAndWhatStillWorks) {
    // The sentences are looked for separately, so the order of the two modules within the notice
    // is left open; only its beginning and its end are fixed.
    const QString notice = missingModulesNotice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Nicht alle Teile von Varnoli sind verfügbar.")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral(
        "libvarnoli-sound.so fehlt neben dem Programm. Als Ton erklingt deshalb nur der "
        "Signalton des Systems.")));
    EXPECT_TRUE(notice.contains(QStringLiteral(
        "libvarnoli-insight.so fehlt neben dem Programm. „Auswertung“ und „Kosten berechnen“ "
        "lassen sich deshalb nicht öffnen.")));
    EXPECT_TRUE(notice.endsWith(QStringLiteral("Alles andere funktioniert wie gewohnt.")));
}

} // namespace
} // namespace varnoli::test
