// The license agreement of the run's language, and whether the one an
// earlier installation recorded spares the user the license page.
#include <gtest/gtest.h>

#include "engine/license_agreement.h"
#include "tests/engine/engine_test_support.h"

namespace zet::engine {
namespace {

// The digest stands for the agreement's text, so two nodes with different digests are different
// texts.
std::shared_ptr<model::FeatureNode> agreement(const CString& name, uint16_t localeId, const CString& digest) {
  auto node = std::make_shared<model::FeatureNode>();
  node->rename(name);
  node->setLocaleId(localeId);
  node->setDigest(digest);
  return node;
}

class LicenseAgreementTest : public InstallerRunTest {};

TEST_F(LicenseAgreementTest, AnAgreementIsAcceptedAgainOnlyInTheSameLanguageWithTheSameText) {
  struct Case {
    const char* what;
    uint16_t language;
    std::shared_ptr<model::FeatureNode> recorded;
    bool accepted;
  };
  // The name is compared without regard to letter case, but the digest exactly: "ab12" against
  // "AB12" counts as a changed text.
  const Case cases[] = {
      {"the same agreement", 1033, agreement(u"EULA_1033", 1033, u"ab12"), true},
      {"its name in other letter case", 1033, agreement(u"eula_1033", 1033, u"ab12"), true},
      {"another language", 1031, agreement(u"EULA_1033", 1033, u"ab12"), false},
      {"a changed text", 1033, agreement(u"EULA_1033", 1033, u"AB12"), false},
      {"nothing recorded", 1033, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = makeInstaller();
    // This node is kept so that the end of the loop can check which object was restored.
    const auto english = agreement(u"EULA_1033", 1033, u"ab12");
    installer->definition().getEulaNode()->addChild(english);
    installer->definition().getEulaNode()->addChild(agreement(u"EULA_1031", 1031, u"cd34"));
    installer->applyLanguage(c.language, u"");
    // The recorded agreement may be null, as after an installation that stored none.
    installer->getInstalledProduct()->setEula(c.recorded);

    EXPECT_TRUE(installer->hasEula());
    ASSERT_TRUE(installer->eulaItems());
    EXPECT_EQ(c.language, installer->eulaItems()->localeId());
    EXPECT_EQ(c.accepted, installer->isEulaAlreadyAccepted());
    installer->restoreAcceptedEula();
    // The pointers are compared: what is restored is the definition's own node for the language,
    // not the recorded copy. Without acceptance the agreement stays null.
    EXPECT_EQ(c.accepted ? english : nullptr, installer->getEula());
  }
}

TEST_F(LicenseAgreementTest, ADefinitionWithoutAgreementsHasNone) {
  auto installer = makeInstaller();
  const auto eula = installer->definition().getEulaNode();
  // Taking out the whole node, not just its children, makes the definition one without agreements,
  // so the recorded one has nothing to match.
  ASSERT_TRUE(installer->definition().getExtraDataNode()->removeChild(eula));
  installer->applyLanguage(1033, u"English");
  installer->getInstalledProduct()->setEula(agreement(u"EULA_1033", 1033, u"ab12"));

  EXPECT_FALSE(installer->hasEula());
  EXPECT_FALSE(installer->isEulaAlreadyAccepted());
  installer->restoreAcceptedEula();
  EXPECT_FALSE(installer->getEula());
  // Two missing agreements do not count as the same one.
  EXPECT_FALSE(isSameLicenseAgreement(nullptr, nullptr));
}

}  // namespace
}  // namespace zet::engine
