/*
 * Keeps the process-wide vocabulary pointer in an atomic, so it can be replaced while other
 * threads read it.
 */
#include "model/platform_queries.h"

#include <atomic>

namespace zet::model {
namespace {

std::atomic<const PlatformVocabulary*> installedVocabulary{nullptr};

}  // namespace

void setPlatformVocabulary(const PlatformVocabulary* vocabulary) { installedVocabulary = vocabulary; }

const PlatformVocabulary* platformVocabulary() { return installedVocabulary; }

}  // namespace zet::model
