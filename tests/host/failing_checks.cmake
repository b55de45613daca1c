# Every check can fail: each check of the catalogue names the fixture that
# makes it report its failure, and host.fails.<check> shows that it does.
# host.fails.every-check fails when a check of `modhost validate --list` has
# no entry here. Columns: check, fixture rule, the status it must report.
# Warn stands where a check's worst verdict is a warning by design.
set(failing_checks
  exports.present                   not_a_module                       fail
  exports.only-these                extra_export                       fail
  exports.ordinals                  not_a_module                       fail
  description.module-zero           unnamed                            fail
  description.other-indices         describes_every_index              fail
  description.reserved-words        writes_property_word_12            fail
  description.repeatable            describe_changes                   fail
  description.framework-version     wrong_framework_version            fail
  description.gui-flag              gui_flag_without_gui               warn
  records.audio-image               wrong_record_version               fail
  records.gui-image                 gui_record_version                 fail
  records.refused                   makes_any_part                     fail
  records.distinct                  same_part                          crash
  records.null-callback             null_callback_writes_record        fail
  dispatcher.unknown-codes          answers_unknown_code               fail
  dispatcher.sample-rate            ignores_sample_rate                fail
  dispatcher.block-size             ignores_block_size                 fail
  dispatcher.pin-properties         writes_past_pin_record             fail
  dispatcher.notify-deliver         notify_writes_record               fail
  dispatcher.process-function-info  bad_process_function_info          fail
  dispatcher.gui-codes              gui_answers_codes                  fail
  dispatcher.close                  close_answers_zero                 fail
  pins.list                         writes_pin_reserved_word           fail
  pins.host-counts                  asks_pin_outside                   fail
  pins.table                        skips_base_open                    fail
  pins.bound                        asks_pin_outside                   fail
  lifecycle.open-close              open_answers_one                   fail
  lifecycle.process-before-open     changes_after_process_before_open  fail
  lifecycle.full                    changes_after_one_off              fail
  lifecycle.open-twice              open_twice                         fail
  lifecycle.routine-notice          silent_routine_change              fail
  lifecycle.other-events            changes_on_other_events            fail
  lifecycle.host-ops                calls_with_wrong_record            fail
  stream.sleep-honoured             asks_sleep_once                    fail
  stream.output-status              status_names_input                 fail
  stream.outputs-reported           never_reports_status               fail
  stream.sleeps-when-static         never_sleeps                       warn
  stream.sleep-honest               hold_keyed_on_input                fail
  instances.many                    calls_with_wrong_record            fail
  instances.reload                  crashes_at_open                    crash
  instances.independent             keeps_state_library_wide           fail
  blocks.size-one                   count_one_unwritten                fail
  blocks.sizes                      writes_outside_big_blocks          fail
  blocks.primes                     odd_offset_unwritten               fail
  blocks.random                     odd_offset_unwritten               fail
  blocks.odd-offsets                odd_offset_unwritten               fail
  buffers.outside-range             writes_outside_range               fail
  buffers.reads-outside             reads_after_range                  fail
  buffers.unwritten                 leaves_samples_unwritten           fail
  buffers.inputs-unchanged          writes_input                       fail
  buffers.output-values             outputs_infinity                   fail
  inputs.nan                        crashes_on_nan                     crash
  inputs.negative-nan               crashes_on_nan                     crash
  inputs.infinity                   crashes_on_infinity                crash
  inputs.denormal                   crashes_on_denormal                crash
  text.byte-count                   sends_text_wrong_count             fail
  text.gui-delivery                 crashes_at_open                    crash
  text.gui-kinds                    gui_crashes_on_null_text           crash
  text.lifetime                     frees_name_at_close                fail
  calling.stack-balance             stdcall_dispatcher                 fail
  calling.sse-control               changes_sse_control                fail
  calling.x87-control               changes_x87_control                fail
  calling.callee-saved              clobbers_callee_saved              fail
  calling.stack-alignment           needs_aligned_stack                crash
  threads.other-thread              depends_on_opening_thread          fail
  threads.at-once                   keeps_state_library_wide           fail
  realtime.audio-calls              allocates_in_process               warn
  realtime.leaks                    leaks_per_instance                 fail
)
list(APPEND failing_checks
  calling.host-calls                calls_host_with_x87_loaded         fail
)
# Only a Windows host may call with a 4-byte aligned stack; the Linux ABI promises 16.
set(failing_checks_windows_only calling.stack-alignment)

set(listed_checks "")
list(LENGTH failing_checks length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR r "${i} + 1")
  math(EXPR v "${i} + 2")
  list(GET failing_checks ${i} check)
  list(GET failing_checks ${r} rule)
  list(GET failing_checks ${v} status)
  list(APPEND listed_checks ${check})
  if(NOT WIN32 AND check IN_LIST failing_checks_windows_only)
    continue()
  endif()
  if(rule STREQUAL "not_a_module" OR TARGET fixture_${rule})
    set(target fixture_${rule})
  else()
    set(target fixture_gain_${rule})
  endif()
  set(verdict fail)
  if(status STREQUAL "warn")
    set(verdict warn)
  endif()
  string(REPLACE "." "\\." pattern "${check}")
  add_test(NAME host.fails.${check}
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${modhost_runner} -DMODHOST=$<TARGET_FILE:modhost>
            -DLIBRARY=$<TARGET_FILE:${target}> -DVERDICT=${verdict} "-DEXPECT=${status} +${pattern}"
            "-DOPTIONS=--only|${check}|--timeout|5" -P ${verdict_script})
endforeach()
list(JOIN listed_checks "|" listed_checks)
add_test(NAME host.fails.every-check
  COMMAND ${CMAKE_COMMAND} -DRUNNER=${modhost_runner} -DMODHOST=$<TARGET_FILE:modhost> "-DLISTED=${listed_checks}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_every_check_fails.cmake)
