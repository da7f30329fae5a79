// The job records of holvex::api::proof in one include: periodic patterns,
// mining configuration, block header, public proof parameters and the
// zero-knowledge proof record.
#pragma once

#include "holvex/api/block_header.hpp"
#include "holvex/api/mining_configuration.hpp"
#include "holvex/api/periodic_pattern.hpp"
#include "holvex/api/public_params.hpp"
#include "holvex/api/zk_proof.hpp"
