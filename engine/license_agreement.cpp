/*
 * Finds the agreement for the run's language and compares it with the one recorded for the
 * installed product, so that an earlier acceptance can be carried into this run.
 */
#include "engine/license_agreement.h"

#include "core/format_text.h"
#include "engine/installer.h"

namespace zet::engine {

bool isSameLicenseAgreement(const std::shared_ptr<model::FeatureNode>& first,
                            const std::shared_ptr<model::FeatureNode>& second) {
  return first && second && core::compareNoCase(first->name(), second->name()) == 0 &&
         first->localeId() == second->localeId() && first->digest() == second->digest();
}

std::shared_ptr<model::FeatureNode> Installer::eulaItems() const {
  const auto eula = definition_->getEulaNode();
  return eula ? eula->findChildForLanguage(languageId_) : nullptr;
}

bool Installer::hasEula() const { return eulaItems() != nullptr; }

bool Installer::isEulaAlreadyAccepted() const { return isSameLicenseAgreement(installedProduct_->getEula(), eulaItems()); }

void Installer::restoreAcceptedEula() {
  const auto current = eulaItems();
  // The run keeps the definition's own node, not the installed record's; without a match eula_
  // stays as it was.
  if (isSameLicenseAgreement(installedProduct_->getEula(), current)) eula_ = current;
}

}  // namespace zet::engine
