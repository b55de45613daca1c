# Installs that belong to the machine, not to a clone: libraries Debian has
# no MinGW build of, made once and shared by every clone through a symlink
# in its out/. Sourced by the scripts that make them.
#
# Each install is a directory named by what went into it (version and a
# hash of its recipe), so a changed recipe makes a new one and never reuses
# a stale one. It lives in /opt/modhost-deps when this user may install
# there (root, or through sudo), else in ${XDG_CACHE_HOME:-~/.cache}/modhost-deps.

machine_deps_opt=/opt/modhost-deps

# recipe_hash FILE...: a short hash of the files' contents.
recipe_hash() {
  cat "$@" | sha256sum | cut -c1-10
}

# machine_deps_dir NAME: the directory NAME's install is in or goes into.
# One already made in /opt is used by everyone; a new one goes there only
# if this user can write there.
machine_deps_dir() {
  local name=$1 opt=$machine_deps_opt
  if [ -d "$opt/$name" ] || [ -w "$opt" ]; then
    echo "$opt/$name"
    return
  fi
  if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$opt"
    echo "$opt/$name"
    return
  fi
  # Made once per machine, like the apt packages, and handed to this user.
  if [ ! -e "$opt" ] && command -v sudo >/dev/null 2>&1 &&
    sudo install -d -o "$(id -u)" -g "$(id -g)" "$opt" 2>/dev/null; then
    echo "$opt/$name"
    return
  fi
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/modhost-deps
  mkdir -p "$cache"
  echo "$cache/$name"
}

# machine_install DIR MESSAGE MAKE: makes DIR unless it is there, printing
# MESSAGE first. MAKE is called with an empty work directory and leaves the
# install in its subdirectory "done". Two setups at once take turns; the
# install appears in one rename, so a half-made one never passes for done
# (what a failed one leaves in DIR.building, the next attempt clears).
# Call it as a plain command under errexit, never as a condition: there
# errexit would not hold inside MAKE, and a failed step would go unnoticed.
machine_install() {
  local dir=$1 message=$2 make=$3
  [ -d "$dir" ] && return 0
  (
    flock 9
    if [ ! -d "$dir" ]; then
      echo "$message"
      local building="$dir.building"
      rm -rf "$building"
      mkdir -p "$building"
      # Called as a plain command, so that errexit holds inside it.
      "$make" "$building"
      mv -T "$building/done" "$dir"
      rm -rf "$building"
    fi
  ) 9>"$dir.lock"
}

# machine_link LINK DIR: points LINK in the clone at DIR, replacing what was
# there (the copy an older setup kept in the clone itself).
machine_link() {
  local link=$1 dir=$2
  [ -L "$link" ] && [ "$(readlink "$link")" = "$dir" ] && return 0
  mkdir -p "$(dirname "$link")"
  if [ -d "$link" ] && [ ! -L "$link" ]; then rm -rf "$link"; fi
  ln -sfn "$dir" "$link.new"
  mv -T "$link.new" "$link"
}
